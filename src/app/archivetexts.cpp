/*
 * Supplies the captions of the archive, audit trail, signing key, signing and sync windows. load
 * reads the language file's "Archive" section into captions_ and keeps the ui for later.
 * operator() then looks a key up in those captions and converts a hit through the ui. Any key not
 * found there falls back to the built-in English table kTexts, and a key missing from that table
 * too gives an empty string.
 */
#include "app/archivetexts.h"

#include <cstring>

#include "app/qtui.h"
#include "core/session.h"

namespace yavlo::app {

namespace {

// One built-in caption: the key the language file uses and the English text used when the file
// lacks it.
struct Text {
    // Matched with strcmp against the caller's key; with duplicate keys the first entry in kTexts
    // wins.
    const char* key;
    const char* english;
};

// Also the order of the section in the shipped language files.
constexpr Text kTexts[] = {
    // Menus and the main window.
    {"MenuArchive", "Records Archive..."},
    {"MenuAuditTrail", "Audit Trail..."},
    {"MenuSync", "Synchronise..."},
    {"MenuSign", "Sign..."},
    {"MenuTools", "Tools"},
    {"MenuSigningKey", "Signing Key..."},
    {"MenuFileAutomatically", "File Every Record in the Archive"},
    {"LastSync", "Last sync: %1"},
    {"NeverSynced", "Not synchronised yet"},
    {"ArchiveProblem", "Records Archive"},
    {"Signed", "Signed: %1"},
    {"SignedBy", "%1 by %2 on %3"},
    {"SignatureChanged", "This file was changed after it was signed"},
    {"SignatureUnverified", "A signature cannot be checked: %1"},
    // The archive window.
    {"ArchiveTitle", "Records Archive"},
    {"ArchiveShow", "Records of"},
    {"ArchiveThisPc", "This PC"},
    {"ArchiveServer", "All sites (server)"},
    {"ArchiveLogger", "Identifier"},
    {"ArchiveModel", "Model"},
    {"ArchiveFrom", "From"},
    {"ArchiveTo", "To"},
    {"ArchiveWithAlarms", "With alarms"},
    {"ArchiveSearch", "Search"},
    {"ArchiveRecords", "Records"},
    {"ColSite", "Site"},
    {"ColFirst", "First Sample"},
    {"ColLast", "Last Sample"},
    {"ColSamples", "Samples"},
    {"ColAlarm", "Alarm"},
    {"ColNote", "Note"},
    {"ColSource", "Source"},
    {"AlarmYes", "yes"},
    {"AlarmNo", "no"},
    {"SourceDownload", "download from %1"},
    {"SourceFile", "file %1"},
    {"ArchiveOpen", "Open"},
    {"ArchiveGroup", "Group Files"},
    {"ArchiveExportFile", "Export File..."},
    {"ArchiveExportCsv", "Export CSV..."},
    {"ArchiveExportPdf", "Export Certificate..."},
    {"ArchiveNote", "Note..."},
    {"ArchiveCount", "%1 records"},
    {"ArchiveCountOne", "1 record"},
    {"ArchiveTooMany", "Group Files compares up to eight records."},
    {"ArchiveNoteTitle", "Note of the record"},
    {"ArchiveBadDate", "Dates are written YYYY-MM-DD."},
    {"ArchiveExported", "%1 files written to %2"},
    {"ArchiveReadOnly", "The server's records are read only here."},
    {"ArchiveNoServer", "No server is set: enter it in Synchronise."},
    // The audit trail window.
    {"AuditTitle", "Audit Trail"},
    {"AuditRows", "Audit trail rows"},
    {"AuditTime", "Time (UTC)"},
    {"AuditUser", "User"},
    {"AuditHost", "Computer"},
    {"AuditProgram", "Program"},
    {"AuditAction", "Action"},
    {"AuditObject", "Object"},
    {"AuditDetails", "Details"},
    {"AuditVerify", "Check the Chain"},
    {"AuditIntact", "The chain is intact: %1"},
    {"AuditBroken", "The audit trail is broken: %1"},
    // The signing key and signing windows.
    {"KeyTitle", "Signing Key"},
    {"KeySigner", "Signer's name"},
    {"KeyPassphrase", "Passphrase"},
    {"KeyPassphraseAgain", "Passphrase again"},
    {"KeyNoPassphrase", "No passphrase"},
    {"KeyMake", "Make Key Pair"},
    {"KeyExists", "A key pair exists already: %1. Replace it?"},
    {"KeyDiffer", "The two passphrases differ."},
    {"KeyEmpty", "Enter a passphrase, or choose No passphrase."},
    {"KeyMade", "Key %1 of %2 made: %3"},
    {"KeyWorking", "Protecting the key with the passphrase..."},
    {"SignTitle", "Sign"},
    {"SignFile", "File"},
    {"SignMeaning", "Meaning"},
    {"SignPassphrase", "Passphrase"},
    {"SignButton", "Sign"},
    {"SignNoKey", "No signing key: make one with Tools > Signing Key."},
    {"SignNoFile", "Save the record first: a signature is made of a file."},
    {"SignDone", "Signed as %1 by %2: %3"},
    {"SignWorking", "Opening the key..."},
    {"SignBadMeaning",
     "The meaning is one word of letters, digits and hyphens, such as reviewed or approved."},
    {"SignExists", "This file is signed as %1 already. Replace that signature?"},
    // The sync window.
    {"SyncTitle", "Synchronise"},
    {"SyncServer", "Server"},
    {"SyncSite", "Site"},
    {"SyncStart", "Start"},
    {"SyncProgress", "Progress"},
    {"SyncConnecting", "Connecting..."},
    {"SyncRecords", "Records sent: %1 of %2"},
    {"SyncAudit", "Audit rows sent: %1 of %2"},
    {"SyncDone", "Synchronised: %1 records and %2 audit rows sent."},
    {"SyncCancelled", "Cancelled; what was sent stays on the server."},
};

} // namespace

// Scans kTexts linearly, so the cost grows with the table; key must not be null, since strcmp
// reads it.
const char* archiveFallbackText(const char* key) {
    for (const Text& t : kTexts)
        if (std::strcmp(t.key, key) == 0) return t.english;
    // An unknown key yields an empty string rather than null, so callers can build a QString from
    // the result without a check.
    return "";
}

// Keeps the ui for operator(), which uses it to convert captions from the language file; the ui
// must outlive this object.
void ArchiveTexts::load(Session& s, QtUi& ui) {
    ui_ = &ui;
    config::ReadProblems problems;
    // Read into a local first, so a failed read cannot leave captions_ half filled.
    config::Captions read;
    // captions_ is replaced only when the section was read; otherwise the captions of an earlier
    // load, if any, stay in use.
    if (config::localSectionTexts("Archive", s.texts, read, s.local, s.paths, problems))
        captions_ = std::move(read);
    // Problems are shown whether or not the read succeeded, so a partly readable section is still
    // reported.
    ui.showProblems(problems);
}

QString ArchiveTexts::operator()(const char* key) const {
    // The language file is consulted only once load has set ui_; a key it lacks falls through to
    // English.
    if (ui_)
        if (const std::string* v = config::findCaption(captions_, key)) return ui_->text(*v);
    // A language file that lacks newer keys still shows every caption, in English.
    return QString::fromUtf8(archiveFallbackText(key));
}

} // namespace yavlo::app
