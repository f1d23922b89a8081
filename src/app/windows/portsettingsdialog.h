#pragma once
// The port-settings window: port number (with the device behind it, editable), baud rate, data
// bits, parity and stop bits; Auto scans, OK applies, Cancel discards, the close box keeps the
// values in Yavlo.ini without applying them. It is made anew each time it is opened.

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "core/link/portsetup.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class QtUi;

class PortSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `detectedDevice` names the device the port map finds for a port number (may be empty);
    // called with 0 it looks for the devices anew.
    PortSettingsDialog(Session& session, QtUi& ui, std::function<QString(int)> detectedDevice,
                       QWidget* parent = nullptr);

    // Restores the values from Yavlo.ini (the session's settings when it cannot be read) and
    // captions the window from the language file.
    void load();
    PortSettings form() const;
    void setForm(const PortSettings& p);
    // Yavlo.ini gets the values shown; nothing is applied to the open port.
    bool saveState();
    void showScanPort(int port, bool scanning);

    void okClicked();
    void cancelClicked();
    void autoClicked();

    QSpinBox* portField() const { return port_; }
    QLineEdit* deviceField() const { return device_; }
    QComboBox* baudField() const { return baud_; }
    QComboBox* dataBitsField() const { return dataBits_; }
    QComboBox* parityField() const { return parity_; }
    QComboBox* stopBitsField() const { return stopBits_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* autoButton() const { return auto_; }
    // What the last search found ("Port found: 4 (/dev/ttyUSB0)"); empty before a search.
    QString searchResultText() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Escape is Cancel

private:
    void portNumberChanged(int port);
    void showDevice(int port);
    void discard();

    Session& s_;
    QtUi& ui_;
    std::function<QString(int)> detected_;
    std::array<std::string, 16> devices_;
    int shownPort_ = 1;
    bool done_ = false;

    QGroupBox* section_ = nullptr;
    QLabel* portCaption_ = nullptr;
    QLabel* baudCaption_ = nullptr;
    QLabel* dataBitsCaption_ = nullptr;
    QLabel* parityCaption_ = nullptr;
    QLabel* stopBitsCaption_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* device_ = nullptr;
    QComboBox* baud_ = nullptr;
    QComboBox* dataBits_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    QPushButton* auto_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* searchResult_ = nullptr;
    QString foundCaption_ = "Port found:";
    QString noneFoundCaption_ = "No other port can be opened.";
};

} // namespace yavlo::app
