/*
 * Two dialogs that create a signing key pair and sign a file with it, doing the slow work on a
 * background thread. SigningKeyDialog makes a key pair, with or without a passphrase, writes it to
 * the settings folder and adds its public key to the trusted keys. SignDialog signs a chosen file
 * under a stated meaning with the stored secret key and records this in the audit trail. In both,
 * checks run first; then the passphrase is taken from its field into a TakenPassphrase shared with
 * the task, and setWorking locks the controls. The second callback reports through the status
 * label and emits a signal. Each destructor waits for a running thread.
 */
#include "app/windows/signingdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <chrono>
#include <optional>
#include <sodium.h>

#include "app/archivetexts.h"
#include "app/background.h"
#include "app/filedialogs.h"
#include "app/qtui.h"
#include "app/recordkeeper.h"
#include "app/windows/windowparts.h"
#include "core/session.h"
#include "signing/files.h"

namespace yavlo::app {

namespace {

// A passphrase taken out of its field: the field is emptied, the copy wiped when it goes.
class TakenPassphrase {
public:
    // The field is emptied at once. Held through a shared_ptr, the copy lives as long as the
    // background task needs it.
    explicit TakenPassphrase(QLineEdit* field) {
        const QByteArray utf8 = field->text().toUtf8();
        text_.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        field->clear();
    }
    // sodium_memzero overwrites the bytes in a way the compiler may not optimise away.
    ~TakenPassphrase() {
        if (!text_.empty()) sodium_memzero(text_.data(), text_.size());
    }
    // Without copies, only one buffer holds the passphrase, and that buffer gets wiped.
    TakenPassphrase(const TakenPassphrase&) = delete;
    TakenPassphrase& operator=(const TakenPassphrase&) = delete;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

void colourStatus(QLabel* status, const QString& text, bool warning, QWidget& window) {
    showStatus(*status, text, warning);
    growToFit(window);
}

// A range of 0 to 0 makes an indeterminate busy bar; it stays hidden until setWorking shows it.
QProgressBar* busyBar(const char* name) {
    auto* b = new QProgressBar;
    b->setObjectName(name);
    b->setRange(0, 0);
    b->setTextVisible(false);
    b->hide();
    return b;
}

QString settingsFolder(const Session& s) {
    QString folder = QString::fromStdString(s.paths.folder);
    // Callers append file names directly, so the fallback ends in a slash.
    if (folder.isEmpty()) folder = QDir::currentPath() + QLatin1Char('/');
    return folder;
}

// The program-wide word when set, else the English fallback.
QString buttonWord(const QtUi& ui, const std::string& word, const char* fallback) {
    return word.empty() ? QString::fromLatin1(fallback) : ui.text(word);
}

} // namespace

// --- The key pair --------------------------------------------------------------------------------

SigningKeyDialog::SigningKeyDialog(Session& s, QtUi& ui, const ArchiveTexts& texts, QWidget* parent)
    : QDialog(parent), s_(s), ui_(ui), texts_(texts) {
    setObjectName("signingKeyDialog");
    setWindowTitle(texts_("KeyTitle"));
    signer_ = new QLineEdit;
    signer_->setObjectName("keySigner");
    signer_->setMaxLength(100);
    passphrase_ = new QLineEdit;
    passphrase_->setObjectName("keyPassphrase");
    again_ = new QLineEdit;
    again_->setObjectName("keyPassphraseAgain");
    // Both passphrase fields hide what is typed.
    for (QLineEdit* e : {passphrase_, again_}) e->setEchoMode(QLineEdit::Password);
    noPassphrase_ = new QCheckBox(texts_("KeyNoPassphrase"));
    noPassphrase_->setObjectName("keyNoPassphrase");
    busy_ = busyBar("keyBusy");
    status_ = new QLabel;
    status_->setObjectName("keyStatus");
    status_->setWordWrap(true);
    make_ = new QPushButton(texts_("KeyMake"));
    make_->setObjectName("keyMake");
    make_->setDefault(true);
    cancel_ = new QPushButton(buttonWord(ui_, s_.texts.cmdCancel, "Cancel"));
    cancel_->setObjectName("keyCancel");

    auto* form = new QFormLayout;
    const std::pair<QLineEdit*, const char*> rows[] = {
        {signer_, "KeySigner"}, {passphrase_, "KeyPassphrase"}, {again_, "KeyPassphraseAgain"}};
    // Each caption is its field's buddy, and the field's accessible name is the caption without
    // the colon.
    for (const auto& [field, key] : rows) {
        auto* label = new QLabel(texts_(key) + QLatin1Char(':'));
        label->setBuddy(field);
        field->setAccessibleName(texts_(key));
        form->addRow(label, field);
    }
    form->addRow(QString(), noPassphrase_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(make_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(busy_);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    // Ticking the box disables both passphrase fields; setWorking keeps that rule when it
    // re-enables controls.
    connect(noPassphrase_, &QCheckBox::toggled, this, [this](bool none) {
        passphrase_->setEnabled(!none);
        again_->setEnabled(!none);
    });
    connect(make_, &QPushButton::clicked, this, &SigningKeyDialog::make);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(420);
}

SigningKeyDialog::~SigningKeyDialog() {
    // Waits for a running key derivation before the members its callback uses are destroyed.
    if (thread_) thread_->wait();
}

QString SigningKeyDialog::folder() const {
    return settingsFolder(s_);
}

QString SigningKeyDialog::statusText() const {
    return status_->text();
}

void SigningKeyDialog::say(const QString& text, bool warning) {
    colourStatus(status_, text, warning, *this);
}

// Cancel is disabled too, so the dialog cannot be left from its buttons during work. The
// passphrase fields come back only when the no-passphrase box is unchecked.
void SigningKeyDialog::setWorking(bool working) {
    working_ = working;
    busy_->setVisible(working);
    for (QWidget* w : std::initializer_list<QWidget*>{signer_, make_, cancel_, noPassphrase_})
        w->setEnabled(!working);
    passphrase_->setEnabled(!working && !noPassphrase_->isChecked());
    again_->setEnabled(!working && !noPassphrase_->isChecked());
}

// Checks run in order: a running task, the signer name, an empty passphrase, a mismatch, then
// confirmation to replace. Each failure shows a message and stops before anything is written. With
// no passphrase, both fields are ignored.
void SigningKeyDialog::make() {
    if (working_) return;
    const std::string signer = signer_->text().trimmed().toStdString();
    if (const std::string problem = signing::signerNameProblem(signer); !problem.empty()) {
        say(QString::fromStdString(problem), true);
        return;
    }
    const bool none = noPassphrase_->isChecked();
    if (!none && passphrase_->text().isEmpty()) {
        say(texts_("KeyEmpty"), true);
        return;
    }
    if (!none && passphrase_->text() != again_->text()) {
        say(texts_("KeyDiffer"), true);
        return;
    }
    // The folder is encoded for the file system for the background writer; the secret key path
    // stays a QString for the existence check.
    const std::string folder = QFile::encodeName(this->folder()).toStdString();
    const QString secret = this->folder() + QLatin1String(signing::kSecretKeyFileName);
    const bool replace = QFileInfo::exists(secret);
    // Declining to replace an existing key returns before the passphrase is taken, so it stays in
    // its field.
    if (replace && !ui_.confirmBox(texts_("KeyTitle"), texts_("KeyExists").arg(secret))) return;
    auto passphrase = std::make_shared<TakenPassphrase>(passphrase_);
    // The repeat field is emptied along with the main one, so neither keeps the passphrase during
    // the work.
    again_->clear();
    setWorking(true);
    // Without a passphrase the status is cleared instead of showing the working message.
    say(none ? QString() : texts_("KeyWorking"), false);
    // Copied so the background task reads no member of the dialog.
    const signing::KdfLimits limits = limits_;
    thread_ = runInBackground<signing::KeyPair>(
        this,
        [signer, none, passphrase, limits] {
            if (none) return signing::makeKeyPair(signer, std::nullopt);
            return signing::makeKeyPair(signer, std::string_view(passphrase->text()), limits);
        },
        [this, folder, replace, signer](signing::KeyPair pair) {
            setWorking(false);
            std::string error;
            if (!signing::writeKeyPair(folder, pair, replace, error) ||
                signing::trustPublicKey(folder + signing::kTrustedKeysFolderName, pair.publicKey,
                                        error)
                    .empty()) {
                say(QString::fromStdString(error), true);
                return;
            }
            const QString text = texts_("KeyMade").arg(
                QString::fromStdString(signing::keyIdText(pair.publicKey.keyId)),
                QString::fromStdString(signer),
                QDir::toNativeSeparators(QFile::decodeName(folder.c_str())));
            // The dialog is accepted before keyMade is emitted, so the listener's message follows
            // the dialog's closing.
            accept();
            emit keyMade(text);
        });
}

// --- Signing a file -----------------------------------------------------------------------------

SignDialog::SignDialog(Session& s, QtUi& ui, const ArchiveTexts& texts, RecordKeeper& keeper,
                       std::function<FileDialogs*()> dialogs, QWidget* parent)
    : QDialog(parent), s_(s), ui_(ui), texts_(texts), keeper_(keeper),
      dialogs_(std::move(dialogs)) {
    setObjectName("signDialog");
    setWindowTitle(texts_("SignTitle"));
    fileLabel_ = new QLabel;
    fileLabel_->setObjectName("signFile");
    fileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileLabel_->setWordWrap(true);
    choose_ = new QPushButton(QStringLiteral("..."));
    choose_->setObjectName("signChooseFile");
    choose_->setAccessibleName(texts_("SignFile"));
    choose_->setAutoDefault(false);
    meaning_ = new QComboBox;
    meaning_->setObjectName("signMeaning");
    meaning_->setEditable(true);
    // Two meanings are offered; a typed one is checked by isValidMeaning only when signing.
    meaning_->addItems({QStringLiteral("reviewed"), QStringLiteral("approved")});
    passphrase_ = new QLineEdit;
    passphrase_->setObjectName("signPassphrase");
    passphrase_->setEchoMode(QLineEdit::Password);
    busy_ = busyBar("signBusy");
    status_ = new QLabel;
    status_->setObjectName("signStatus");
    status_->setWordWrap(true);
    sign_ = new QPushButton(texts_("SignButton"));
    sign_->setObjectName("signSign");
    sign_->setDefault(true);
    cancel_ = new QPushButton(buttonWord(ui_, s_.texts.cmdCancel, "Cancel"));
    cancel_->setObjectName("signCancel");

    auto* form = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel_, 1);
    fileRow->addWidget(choose_);
    auto* fileCaption = new QLabel(texts_("SignFile") + QLatin1Char(':'));
    fileCaption->setBuddy(choose_);
    form->addRow(fileCaption, fileRow);
    const std::pair<QWidget*, const char*> rows[] = {{meaning_, "SignMeaning"},
                                                     {passphrase_, "SignPassphrase"}};
    for (const auto& [field, key] : rows) {
        auto* label = new QLabel(texts_(key) + QLatin1Char(':'));
        label->setBuddy(field);
        field->setAccessibleName(texts_(key));
        form->addRow(label, field);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sign_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(busy_);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    connect(choose_, &QPushButton::clicked, this, &SignDialog::chooseFile);
    connect(sign_, &QPushButton::clicked, this, &SignDialog::sign);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(460);

    // A key kept in the clear needs no passphrase.
    const signing::Parsed<signing::SecretKeyFile> key =
        signing::loadSecretKeyFile(QFile::encodeName(keyPath()).toStdString());
    // The passphrase field is disabled only for a key stored unencrypted; with no key it stays
    // enabled.
    passphrase_->setEnabled(!key.value || key.value->encrypted);
    // A missing key is reported at once, but sign() loads the key again anyway.
    if (!key.value) say(texts_("SignNoKey"), true);
    // Preselects the open record's file, but only if it has been saved.
    setFile(s_.record.isSaved() ? QFile::decodeName(s_.record.file.c_str()) : QString());
}

SignDialog::~SignDialog() {
    if (thread_) thread_->wait();
}

QString SignDialog::keyPath() const {
    return settingsFolder(s_) + QLatin1String(signing::kSecretKeyFileName);
}

QString SignDialog::statusText() const {
    return status_->text();
}

void SignDialog::say(const QString& text, bool warning) {
    colourStatus(status_, text, warning, *this);
}

void SignDialog::setFile(const QString& path) {
    // Stored as an absolute path, the form MainWindow compares against when signedFile arrives.
    file_ = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    fileLabel_->setText(file_.isEmpty() ? texts_("SignNoFile") : QDir::toNativeSeparators(file_));
}

void SignDialog::chooseFile() {
    // Without file dialogs the button does nothing. The chooser starts in the current file's
    // folder, and cancelling keeps the current file.
    FileDialogs* dialogs = dialogs_ ? dialogs_() : nullptr;
    if (!dialogs) return;
    QString path;
    {
        QtUi::ModalScope modal(ui_);
        path = dialogs->openFile(this, texts_("SignTitle"),
                                 file_.isEmpty() ? QString() : QFileInfo(file_).absolutePath(),
                                 QStringLiteral("Data, CSV, PDF (*.txt *.csv *.pdf);;* (*)"));
    }
    if (!path.isEmpty()) setFile(path);
}

void SignDialog::setWorking(bool working) {
    working_ = working;
    busy_->setVisible(working);
    // The passphrase field is left out, so it keeps the enabled state set when the dialog opened.
    for (QWidget* w : std::initializer_list<QWidget*>{choose_, meaning_, sign_, cancel_})
        w->setEnabled(!working);
}

void SignDialog::sign() {
    // Checks run in order: a running task, a chosen file, a valid meaning, a readable key, then
    // confirmation to replace. Each failure shows a message and stops.
    if (working_) return;
    if (file_.isEmpty()) {
        say(texts_("SignNoFile"), true);
        return;
    }
    const std::string meaning = meaning_->currentText().trimmed().toStdString();
    if (!signing::isValidMeaning(meaning)) {
        say(texts_("SignBadMeaning"), true);
        return;
    }
    const std::string keyFile = QFile::encodeName(keyPath()).toStdString();
    // The key file is read again at each signing, so a key made after the dialog opened is used.
    signing::Parsed<signing::SecretKeyFile> stored = signing::loadSecretKeyFile(keyFile);
    if (!stored.value) {
        say(texts_("SignNoKey") + QLatin1Char('\n') + QString::fromStdString(stored.error), true);
        return;
    }
    const std::string file = QFile::encodeName(file_).toStdString();
    // The signature path depends on both file and meaning, so a new meaning adds a signature while
    // a repeated one asks to replace.
    const bool replace =
        QFileInfo::exists(QFile::decodeName(signing::signaturePath(file, meaning).c_str()));
    if (replace && !ui_.confirmBox(texts_("SignTitle"),
                                   texts_("SignExists").arg(QString::fromStdString(meaning))))
        return;
    // Taken only after every check and the confirmation; a wrong passphrase still leaves the field
    // empty.
    auto passphrase = std::make_shared<TakenPassphrase>(passphrase_);
    setWorking(true);
    say(texts_("SignWorking"), false);
    struct Outcome {
        signing::SignOutcome result;
        std::string signer, keyId, error;
        bool wrongPassphrase = false;
    };
    // The key is copied into a shared_ptr, so the background task owns its own key, independent of
    // stored.
    auto key = std::make_shared<signing::SecretKeyFile>(*stored.value);
    thread_ = runInBackground<Outcome>(
        this,
        [key, passphrase, file, meaning, replace] {
            Outcome o;
            // Decrypting the key happens on the background thread. A key that names no signer is
            // refused before anything is signed.
            const signing::OpenedKey opened = signing::openSecretKey(*key, passphrase->text());
            if (!opened.key) {
                o.error = opened.error;
                o.wrongPassphrase = opened.wrongPassphrase;
                return o;
            }
            o.signer = opened.key->signer;
            o.keyId = signing::keyIdText(opened.key->keyId);
            if (o.signer.empty()) {
                o.error = "the key names no signer: make a key pair with Tools > Signing Key";
                return o;
            }
            // The signature carries the system clock's current time.
            o.result = signing::signFile(file, meaning, *opened.key, replace,
                                         std::chrono::system_clock::now());
            if (!o.result.ok) o.error = o.result.error;
            return o;
        },
        [this, meaning](Outcome o) {
            setWorking(false);
            if (!o.error.empty()) {
                say(QString::fromStdString(o.error), true);
                return;
            }
            const QString signature = QFile::decodeName(o.result.path.c_str());
            // On success the audit row comes first, then the status message; signedFile is emitted
            // before accept, so MainWindow can redraw its signature line for this file.
            keeper_.audit(archive::AuditAction::Sign, keeper_.recordObject(file_),
                          {{"signer", QString::fromStdString(o.signer)},
                           {"meaning", QString::fromStdString(meaning)},
                           {"key", QString::fromStdString(o.keyId)},
                           {"signature", signature}});
            say(texts_("SignDone")
                    .arg(QString::fromStdString(meaning), QString::fromStdString(o.signer),
                         signature),
                false);
            emit signedFile(file_, signature);
            accept();
        });
}

} // namespace yavlo::app
