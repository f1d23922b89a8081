#include "app/windows/helpwindow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace yavlo::app {

namespace {

constexpr const char* kUserHeading = "## The desktop program";
constexpr int kImageWidth = 640; // pictures are shown this wide, whatever their size

// Screenshots are larger than the window: each picture is shown at a readable width.
void fitImages(QTextDocument& doc, const QDir& folder) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            if (!image.isValid()) continue;
            const QSize size = QImageReader(folder.filePath(image.name())).size();
            if (!size.isValid() || size.width() <= kImageWidth) continue;
            image.setWidth(kImageWidth);
            image.setHeight(static_cast<double>(kImageWidth) * size.height() / size.width());
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}

} // namespace

QString findUserGuide(const QString& programDir) {
    for (const QString& candidate :
         {programDir + "/README.md", programDir + "/../share/doc/yavlo/README.md"}) {
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return {};
}

QString userSection(const QString& markdown) {
    const QRegularExpression heading(QString("^") + kUserHeading + "\\s*$",
                                     QRegularExpression::MultilineOption);
    const QRegularExpressionMatch start = heading.match(markdown);
    if (!start.hasMatch()) return markdown;
    const QRegularExpression next("^## ", QRegularExpression::MultilineOption);
    const QRegularExpressionMatch end = next.match(markdown, start.capturedEnd());
    const qsizetype stop = end.hasMatch() ? end.capturedStart() : markdown.size();
    return markdown.mid(start.capturedStart(), stop - start.capturedStart()).trimmed();
}

QWidget* makeHelpWindow(const QString& readmePath, const QString& title, QWidget* parent) {
    QFile file(readmePath);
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
    browser->setMarkdown(userSection(text));
    fitImages(*browser->document(), QFileInfo(readmePath).absoluteDir());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(browser);
    layout->addWidget(buttons);
    window->resize(760, 640);
    return window;
}

} // namespace yavlo::app
