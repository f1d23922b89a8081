// The main window's part in the records archive, the audit trail, signatures and the sync: the
// menu entries and windows, the filing hooks and the lines in the status bar.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>

#include "app/archivetexts.h"
#include "app/print/summaryreport.h"
#include "app/qtui.h"
#include "app/recordkeeper.h"
#include "app/windows/archivewindow.h"
#include "app/windows/audittrailwindow.h"
#include "app/windows/groupfileswindow.h"
#include "app/windows/mainwindow.h"
#include "app/windows/signingdialogs.h"
#include "app/windows/syncdialog.h"
#include "app/windows/tablewindow.h"
#include "archive/fleetsettings.h"
#include "core/config/localisation.h"
#include "core/session.h"
#include "signing/files.h"

namespace yavlo::app {

namespace {

// Status-line colours: green when every signature checked is valid, red when the file changed or
// any signature could not be verified.
const QColor kSignedColour(0x00, 0x80, 0x00);
const QColor kTamperedColour(0xFF, 0x00, 0x00);

// Only the WindowText role changes; the label keeps the rest of its palette.
void colourLabel(QLabel* label, const QColor& colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// "2026-12-17T09:30:00Z" as the user's local date and time.
QString signedTime(const std::string& utc) {
    // Text that does not parse as an ISO date is returned unchanged, so the user still sees what
    // the signature file held.
    const QDateTime t = QDateTime::fromString(QString::fromStdString(utc), Qt::ISODate);
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                       : QString::fromStdString(utc);
}

} // namespace

// Needs the File menu, its Exit action and the Help menu to exist already, since the new entries
// are placed relative to them. The texts and the keeper come first because every caption and
// handler below uses them.
void MainWindow::buildRecordKeeping() {
    archiveTexts_ = std::make_unique<ArchiveTexts>();
    recordKeeper_ = new RecordKeeper(s_, ui_, *archiveTexts_, this);
    // The UI's verdict on each setting command goes straight to the record keeper.
    connect(&ui_, &QtUi::settingCommandJudgedSignal, recordKeeper_, &RecordKeeper::commandJudged);
    // The rows of the commands a logger was sent are written once it has taken them all.
    connect(&ui_, &QtUi::dateTimeShown, recordKeeper_, [this] { recordKeeper_->idle(); });

    // Captions are read once here; applyRecordCaptions sets them again after the texts are
    // reloaded.
    const ArchiveTexts& t = *archiveTexts_;
    archiveAction_ = new QAction(t("MenuArchive"), this);
    archiveAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    connect(archiveAction_, &QAction::triggered, this, [this] { showArchive(); });
    auditAction_ = new QAction(t("MenuAuditTrail"), this);
    connect(auditAction_, &QAction::triggered, this, [this] { showAuditTrail(); });
    syncAction_ = new QAction(t("MenuSync"), this);
    connect(syncAction_, &QAction::triggered, this, [this] { showSync(); });
    signAction_ = new QAction(t("MenuSign"), this);
    connect(signAction_, &QAction::triggered, this, [this] { showSign(); });
    fileAutomaticallyAction_ = new QAction(t("MenuFileAutomatically"), this);
    fileAutomaticallyAction_->setObjectName("fileAutomatically");
    fileAutomaticallyAction_->setCheckable(true);
    // Checked before the toggle handler is connected, so starting checked neither calls the
    // keeper's setEnabled nor writes the setting.
    fileAutomaticallyAction_->setChecked(true);
    connect(fileAutomaticallyAction_, &QAction::toggled, this, [this](bool on) {
        recordKeeper_->setEnabled(on);
        // Without a window-settings file the choice lasts only for this run; with one it is stored
        // under archive/fileAutomatically.
        if (windowSettingsPath_.isEmpty()) return;
        QSettings st(windowSettingsPath_, QSettings::IniFormat);
        st.setValue("archive/fileAutomatically", on);
    });
    // Each entry is inserted just before Exit, which keeps this order, with a separator after
    // them, so Exit stays last.
    for (QAction* a :
         {archiveAction_, auditAction_, syncAction_, signAction_, fileAutomaticallyAction_})
        fileMenu_->insertAction(exitAction_, a);
    fileMenu_->insertSeparator(exitAction_);

    toolsMenu_ = new QMenu(t("MenuTools"), this);
    signingKeyAction_ =
        toolsMenu_->addAction(t("MenuSigningKey"), this, [this] { showSigningKey(); });
    // The Tools menu goes immediately before Help in the menu bar.
    menuBar()->insertMenu(helpMenu_->menuAction(), toolsMenu_);

    // Both lines start hidden; showSignatures and showLastSync decide when each appears. As
    // permanent widgets they stay at the right of the status bar.
    signatureLabel_ = new QLabel;
    signatureLabel_->setObjectName("signatureLine");
    signatureLabel_->hide();
    lastSyncLabel_ = new QLabel;
    lastSyncLabel_->setObjectName("lastSyncLine");
    lastSyncLabel_->hide();
    statusBar()->addPermanentWidget(signatureLabel_);
    statusBar()->addPermanentWidget(lastSyncLabel_);
}

// Reloads the archive texts and recaptions every entry added in buildRecordKeeping. The last-sync
// line is redrawn because its wording comes from the same texts.
void MainWindow::applyRecordCaptions() {
    archiveTexts_->load(s_, ui_);
    const ArchiveTexts& t = *archiveTexts_;
    archiveAction_->setText(t("MenuArchive"));
    auditAction_->setText(t("MenuAuditTrail"));
    syncAction_->setText(t("MenuSync"));
    signAction_->setText(t("MenuSign"));
    fileAutomaticallyAction_->setText(t("MenuFileAutomatically"));
    toolsMenu_->setTitle(t("MenuTools"));
    signingKeyAction_->setText(t("MenuSigningKey"));
    // The last sync time is read from the port settings file each time, not kept in memory.
    showLastSync(archive::readSyncSettings(s_.paths.portIniPath()).lastSync);
}

// The line shows when a time is known or a sync server is configured, and stays hidden with
// neither. An invalid time with a server set shows the never-synced text. A valid time is
// converted from UTC to local time and formatted with the current locale.
void MainWindow::showLastSync(const QDateTime& utc) {
    const bool known = utc.isValid();
    const bool serverSet = !archive::readSyncSettings(s_.paths.portIniPath()).server.isEmpty();
    lastSyncLabel_->setVisible(known || serverSet);
    lastSyncLabel_->setText(
        known ? (*archiveTexts_)("LastSync")
                    .arg(QLocale().toString(utc.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm")))
              : (*archiveTexts_)("NeverSynced"));
}

// Filing uses the open table window's alarm limits. Without that window, defaults are built from
// the local high and low settings.
analysis::AlarmSettings MainWindow::filingAlarms() const {
    if (tableWindow_) return tableWindow_->alarmSettings();
    return archive::defaultFilingAlarms(s_.local.defaultHigh, s_.local.defaultLow);
}

// Returns the writer's result, with error filled on failure. Caption problems from both the
// statistic and the table window are gathered into one list and shown, but do not stop the report.
bool MainWindow::writeSummaryReport(const Session& session, const QString& path, QString& error) {
    SummaryOptions options;
    options.alarms = filingAlarms();
    options.pdfA = reportPdfAAction_->isChecked();
    config::Captions statisticWords, tableWords;
    config::ReadProblems problems;
    config::localStatisticWindow(s_.texts, statisticWords, s_.local, s_.paths, problems);
    config::localTableWindow(s_.texts, tableWords, s_.local, s_.paths, problems);
    ui_.showProblems(problems);
    const SummaryReport summary(session, ui_.codec(), std::move(options), std::move(statisticWords),
                                std::move(tableWords));
    return summary.write(path, error);
}

void MainWindow::showArchive() {
    // Made on first use and parented to the main window; later calls only reopen it, so its state
    // lasts between openings.
    if (!archiveWindow_) {
        ArchiveWindow::Actions actions;
        // Looked up at each use, so the archive window always gets the current dialogs_ rather
        // than the one at creation.
        actions.dialogs = [this] { return dialogs_; };
        actions.openFile = [this](const QString& path) { openDataFile(path); };
        // Paths fill the group window's slots in order: the first goes to slot 0, the second to
        // slot 1, and so on.
        actions.compare = [this](const QStringList& paths) {
            showGroupFiles();
            for (int i = 0; i < paths.size(); ++i) groupWindow_->loadFile(i, paths[i]);
        };
        actions.writeCertificate = [this](const Session& session, const QString& path,
                                          QString& error) {
            return writeSummaryReport(session, path, error);
        };
        archiveWindow_ =
            new ArchiveWindow(s_, ui_, *archiveTexts_, *recordKeeper_, std::move(actions), this);
        archiveWindow_->setWindowIcon(windowIcon());
    }
    archiveWindow_->open();
}

void MainWindow::showAuditTrail() {
    // Same pattern as the archive window: created once, then reopened.
    if (!auditWindow_) {
        auditWindow_ = new AuditTrailWindow(s_, ui_, *archiveTexts_, *recordKeeper_, this);
        auditWindow_->setWindowIcon(windowIcon());
    }
    auditWindow_->open();
}

void MainWindow::showSync() {
    // Not modal: the logger link goes on while a long sync runs.
    if (auto* open = findChild<SyncDialog*>()) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* dialog = new SyncDialog(s_, ui_, *archiveTexts_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Each completed sync passes its time straight to the status line.
    connect(dialog, &SyncDialog::synced, this, &MainWindow::showLastSync);
    dialog->show();
}

void MainWindow::showSigningKey() {
    SigningKeyDialog dialog(s_, ui_, *archiveTexts_, this);
    connect(&dialog, &SigningKeyDialog::keyMade, this,
            [this](const QString& text) { ui_.messageBox((*archiveTexts_)("KeyTitle"), text); });
    // The scope lasts exactly as long as exec() blocks.
    QtUi::ModalScope modal(ui_);
    dialog.exec();
}

void MainWindow::showSign() {
    SignDialog dialog(
        s_, ui_, *archiveTexts_, *recordKeeper_, [this] { return dialogs_; }, this);
    connect(&dialog, &SignDialog::signedFile, this, [this](const QString& path) {
        // Both sides are absolute paths, so relative and absolute forms of the open record's file
        // still match.
        if (path == QFileInfo(QFile::decodeName(s_.record.file.c_str())).absoluteFilePath())
            showSignatures(path);
    });
    QtUi::ModalScope modal(ui_);
    dialog.exec();
}

void MainWindow::showSignatures(const QString& path) {
    // Cleared first, so every early return below leaves the line hidden.
    signatureLabel_->hide();
    signatureLabel_->clear();
    // Most files are not signed: then neither the keys nor the file's bytes need reading.
    if (signing::findSignatureFiles(QFile::encodeName(path).toStdString()).empty()) return;
    // Trusted public keys come from their folder inside the settings folder; problems reading them
    // are gathered but not shown here.
    const std::string folder = s_.paths.folder + signing::kTrustedKeysFolderName;
    std::vector<std::string> problems;
    const std::vector<signing::TrustedKey> keys = signing::loadTrustedKeys(folder, problems);
    const signing::FileSignatures result =
        signing::checkFileSignatures(QFile::encodeName(path).toStdString(), keys);
    // A failed check, or a file with no signatures in the result, shows nothing and writes no
    // audit row.
    if (!result.error.empty() || result.signatures.empty()) return;
    const ArchiveTexts& t = *archiveTexts_;
    QStringList valid, unverified;
    bool changed = false;
    QJsonArray verdicts;
    // Every signature adds one verdict to the audit row, whatever its status. Valid ones join the
    // signed-by list, a changed file sets the flag, and each other status is listed by signature
    // file name and reason.
    for (const signing::SignatureCheck& c : result.signatures) {
        const QString meaning = QString::fromStdString(c.meaning);
        const QString signer = QString::fromStdString(c.signer);
        verdicts.append(QJsonObject{{"signature", QString::fromStdString(c.path)},
                                    {"status", QString::fromLatin1(signing::statusWord(c.status))},
                                    {"signer", signer},
                                    {"meaning", meaning},
                                    {"time", QString::fromStdString(c.time)}});
        switch (c.status) {
        case signing::SignatureStatus::Valid:
            valid << t("SignedBy").arg(meaning, signer, signedTime(c.time));
            break;
        case signing::SignatureStatus::Changed:
            changed = true;
            break;
        default:
            unverified << QFileInfo(QString::fromStdString(c.path)).fileName() +
                              QStringLiteral(": ") + QString::fromStdString(c.reason);
        }
    }
    // A changed file outranks unverified signatures, which outrank valid ones. With two valid and
    // one unverified signature, only the unverified one is named.
    QString text;
    if (changed)
        text = t("SignatureChanged");
    else if (!unverified.isEmpty())
        text = t("SignatureUnverified").arg(unverified.join(QStringLiteral("; ")));
    else
        text = t("Signed").arg(valid.join(QStringLiteral(", ")));
    signatureLabel_->setText(text);
    // Tooltip and accessible name repeat the text, so it can be read in full and reaches screen
    // readers.
    signatureLabel_->setToolTip(text);
    signatureLabel_->setAccessibleName(text);
    colourLabel(signatureLabel_,
                changed || !unverified.isEmpty() ? kTamperedColour : kSignedColour);
    signatureLabel_->show();
    // Each time the line is shown, one Verify row with every verdict goes into the audit trail.
    recordKeeper_->audit(archive::AuditAction::Verify, recordKeeper_->recordObject(path),
                         {{"signatures", verdicts}});
}

} // namespace yavlo::app
