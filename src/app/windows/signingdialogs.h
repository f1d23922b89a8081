#pragma once
// Signatures in the desktop program: Tools > Signing Key makes the user's key pair (a signer's
// name and a passphrase typed twice, or none) in the settings folder and trusts its public key;
// File > Sign... signs a file (the record's data file, or a CSV or PDF chosen) with a meaning.
// The passphrase's key derivation takes seconds, so it runs off the UI thread with a busy bar;
// passphrases live only in the password fields and are cleared when used.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

#include "signing/keys.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class ArchiveTexts;
class FileDialogs;
class QtUi;
class RecordKeeper;

class SigningKeyDialog : public QDialog {
    Q_OBJECT
public:
    SigningKeyDialog(Session& s, QtUi& ui, const ArchiveTexts& texts, QWidget* parent = nullptr);
    ~SigningKeyDialog() override;

    // The folder the key pair goes to (with a trailing separator).
    QString folder() const;
    // Checks the fields and makes the key pair in the background; the dialog closes when done.
    void make();
    // scrypt's limits (tests take small ones).
    void setKdfLimits(signing::KdfLimits limits) { limits_ = limits; }

    QLineEdit* signerField() const { return signer_; }
    QLineEdit* passphraseField() const { return passphrase_; }
    QLineEdit* againField() const { return again_; }
    QCheckBox* noPassphraseBox() const { return noPassphrase_; }
    QPushButton* makeButton() const { return make_; }
    QString statusText() const;
    bool isWorking() const { return working_; }

signals:
    void keyMade(const QString& text);

private:
    void say(const QString& text, bool warning);
    void setWorking(bool working);

    Session& s_;
    QtUi& ui_;
    const ArchiveTexts& texts_;
    signing::KdfLimits limits_ = signing::kMinisignLimits;
    QLineEdit* signer_ = nullptr;
    QLineEdit* passphrase_ = nullptr;
    QLineEdit* again_ = nullptr;
    QCheckBox* noPassphrase_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* make_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPointer<QThread> thread_;
    bool working_ = false;
};

class SignDialog : public QDialog {
    Q_OBJECT
public:
    SignDialog(Session& s, QtUi& ui, const ArchiveTexts& texts, RecordKeeper& keeper,
               std::function<FileDialogs*()> dialogs, QWidget* parent = nullptr);
    ~SignDialog() override;

    // The file to sign (the record's data file by default).
    void setFile(const QString& path);
    QString file() const { return file_; }
    // Opens the key, signs in the background and closes when done.
    void sign();

    QComboBox* meaningField() const { return meaning_; }
    QLineEdit* passphraseField() const { return passphrase_; }
    QPushButton* signButton() const { return sign_; }
    QString statusText() const;
    bool isWorking() const { return working_; }

signals:
    // `path` was signed; the signature file is `signature`.
    void signedFile(const QString& path, const QString& signature);

private:
    QString keyPath() const;
    void chooseFile();
    void say(const QString& text, bool warning);
    void setWorking(bool working);

    Session& s_;
    QtUi& ui_;
    const ArchiveTexts& texts_;
    RecordKeeper& keeper_;
    std::function<FileDialogs*()> dialogs_;
    QString file_;
    QLabel* fileLabel_ = nullptr;
    QPushButton* choose_ = nullptr;
    QComboBox* meaning_ = nullptr;
    QLineEdit* passphrase_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* sign_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPointer<QThread> thread_;
    bool working_ = false;
};

} // namespace yavlo::app
