/*
 * Finds the user guide next to the program, shows it as Markdown in a browser window and adds a
 * contents list of its level-2 headings. findUserGuide chooses the file, userSection cuts a README
 * down to its user part, fitImages narrows wide pictures, and makeHelpWindow ties these together.
 */
#include "app/windows/helpwindow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace yavlo::app {

namespace {

// Must fill a whole line, with only trailing spaces, to count as the start of the user section.
constexpr const char* kUserHeading = "## The desktop program";
constexpr int kImageWidth = 640; // pictures are shown this wide, whatever their size
constexpr const char* kManualName = "user-manual.md";

// Screenshots are larger than the window: each picture is shown at a readable width.
void fitImages(QTextDocument& doc, const QDir& folder) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            if (!image.isValid()) continue;
            // The picture's real size is read from its file next to the document; a picture that
            // cannot be read or is no wider than 640 pixels keeps its size.
            const QSize size = QImageReader(folder.filePath(image.name())).size();
            if (!size.isValid() || size.width() <= kImageWidth) continue;
            image.setWidth(kImageWidth);
            // The height keeps the proportions: a 1280×800 picture is shown as 640×400.
            image.setHeight(static_cast<double>(kImageWidth) * size.height() / size.width());
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            // The image's whole fragment is selected so the new size replaces its character
            // format.
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}

} // namespace

QString findUserGuide(const QString& programDir) {
    // Tried in order; the first existing file wins, so the manual is chosen before a README, and
    // an empty string means none was found.
    for (const QString& candidate :
         {programDir + "/docs/" + kManualName,
          programDir + "/../share/doc/yavlo/docs/" + kManualName, programDir + "/README.md",
          programDir + "/../share/doc/yavlo/README.md"}) {
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return {};
}

QString userSection(const QString& markdown) {
    const QRegularExpression heading(QString("^") + kUserHeading + "\\s*$",
                                     QRegularExpression::MultilineOption);
    const QRegularExpressionMatch start = heading.match(markdown);
    // Without that heading the whole text is shown.
    if (!start.hasMatch()) return markdown;
    // "### " does not match "^## ", so subheadings stay inside the section; it ends at the next
    // level-2 heading or the end of the text.
    const QRegularExpression next("^## ", QRegularExpression::MultilineOption);
    const QRegularExpressionMatch end = next.match(markdown, start.capturedEnd());
    const qsizetype stop = end.hasMatch() ? end.capturedStart() : markdown.size();
    return markdown.mid(start.capturedStart(), stop - start.capturedStart()).trimmed();
}

QWidget* makeHelpWindow(const QString& readmePath, const QString& title, QWidget* parent) {
    QFile file(readmePath);
    // A file that cannot be opened gives no window; the caller must handle the null.
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QString text = QString::fromUtf8(file.readAll());

    auto* window = new QDialog(parent, Qt::Window);
    window->setObjectName("helpWindow");
    window->setWindowTitle(title);
    window->setAccessibleName(title);
    auto* browser = new QTextBrowser;
    browser->setObjectName("helpText");
    browser->setAccessibleName(title);
    browser->setOpenExternalLinks(true);
    // The screenshot and other pictures are found relative to the README.
    browser->setSearchPaths({QFileInfo(readmePath).absolutePath()});
    // The manual is for users as a whole; a README only in its user section.
    const bool manual = QFileInfo(readmePath).fileName() == kManualName;
    browser->setMarkdown(manual ? text : userSection(text));
    fitImages(*browser->document(), QFileInfo(readmePath).absoluteDir());

    // The contents: the document's sections, each moving the text to its heading.
    auto* contents = new QListWidget;
    contents->setObjectName("helpContents");
    contents->setAccessibleName(title + " " + QObject::tr("Contents"));
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 2) continue;
        auto* item = new QListWidgetItem(block.text(), contents);
        // The heading's position in the document is stored for the jump.
        item->setData(Qt::UserRole, block.position());
    }
    QObject::connect(
        contents, &QListWidget::itemActivated, browser, [browser](QListWidgetItem* item) {
            QTextCursor cursor(browser->document());
            cursor.setPosition(item->data(Qt::UserRole).toInt());
            browser->setTextCursor(cursor);
            // The heading at the top of the view, not just somewhere in it.
            browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum());
            browser->ensureCursorVisible();
        });
    // A single click jumps as well as a double click or Enter.
    QObject::connect(contents, &QListWidget::itemClicked, contents, &QListWidget::itemActivated);
    contents->setMaximumWidth(240);
    // With one heading or none the list would not help, so it is hidden.
    contents->setVisible(contents->count() > 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    auto* layout = new QVBoxLayout(window);
    auto* panes = new QHBoxLayout;
    panes->addWidget(contents);
    panes->addWidget(browser, 1);
    layout->addLayout(panes, 1);
    layout->addWidget(buttons);
    window->resize(1000, 680);
    return window;
}

} // namespace yavlo::app
