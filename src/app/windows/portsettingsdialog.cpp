/*
 * Edits the serial-port settings for one numbered port at a time. A spin box picks the number, a
 * line edit holds the device name kept for that number, and combo boxes hold baud rate, data bits,
 * parity and stop bits. devices_ keeps the device text for every number while the field shows only
 * one; form() and setForm() translate between the widgets and PortSettings. OK applies through the
 * link layer, Cancel and Escape discard, the close box saves without applying, and Auto searches
 * with what the form shows. Each of these paths ends in discard(), which hides the dialog and
 * schedules its deletion once.
 */
#include "app/windows/portsettingsdialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/qtui.h"
#include "core/config/localisation.h"
#include "core/contexts.h"
#include "core/session.h"

namespace yavlo::app {

namespace {

// Preset rates only; the box is editable, so a rate missing from the list can be typed within the
// validator's range.
constexpr std::array<int, 10> kBaudRates = {1200,  2400,  4800,  9600,   14400,
                                            19200, 38400, 57600, 115200, 230400};

// Picks the item whose data equals value. On an editable box with no such item, the number becomes
// the typed text; a fixed box keeps its current item. For example, baud 250000 shows as the text
// "250000", while parity 7 leaves the parity box unchanged.
void selectData(QComboBox* box, int value) {
    const int i = box->findData(value);
    if (i >= 0) {
        box->setCurrentIndex(i);
    } else if (box->isEditable()) {
        box->setEditText(QString::number(value));
    }
}

// An editable box is read from its text, so a typed rate counts. Text that is not a positive
// integer gives fallback: " 19200 " gives 19200, while "0" or "abc" give the fallback. A fixed box
// uses the selected item's data.
int currentInt(const QComboBox* box, int fallback) {
    if (box->isEditable()) {
        bool ok = false;
        const int v = box->currentText().trimmed().toInt(&ok);
        return ok && v > 0 ? v : fallback;
    }
    bool ok = false;
    const int v = box->currentData().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

// detected_ may be empty; every use checks it before calling.
PortSettingsDialog::PortSettingsDialog(Session& session, QtUi& ui,
                                       std::function<QString(int)> detectedDevice, QWidget* parent)
    : QDialog(parent), s_(session), ui_(ui), detected_(std::move(detectedDevice)) {
    setObjectName("portSettings");
    setWindowTitle("Port settings");

    // The English captions here are defaults; load() replaces each one the language file provides.
    section_ = new QGroupBox("Serial port");
    auto* form = new QFormLayout(section_);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    port_ = new QSpinBox;
    port_->setObjectName("portNo");
    // Port numbers start at 1, and devices_ is indexed by number minus 1, so the lowest port maps
    // to slot 0.
    port_->setRange(1, kPortCount);
    device_ = new QLineEdit;
    device_->setObjectName("device");
    device_->setMinimumWidth(180);
    device_->setToolTip("The device behind this port number; leave empty for the one found.");
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port_);
    portRow->addWidget(device_, 1);
    portCaption_ = new QLabel("Port");
    form->addRow(portCaption_, portRow);

    baud_ = new QComboBox;
    baud_->setObjectName("baudRate");
    baud_->setEditable(true);
    baud_->setValidator(new QIntValidator(50, 4000000, baud_));
    for (int b : kBaudRates) baud_->addItem(QString::number(b), b);
    baudCaption_ = new QLabel("Baud rate");
    form->addRow(baudCaption_, baud_);

    dataBits_ = new QComboBox;
    dataBits_->setObjectName("dataBits");
    for (int b = 5; b <= 8; ++b) dataBits_->addItem(QString::number(b), b);
    dataBitsCaption_ = new QLabel("Data bits");
    form->addRow(dataBitsCaption_, dataBits_);

    parity_ = new QComboBox;
    parity_->setObjectName("parity");
    const char* const parities[] = {"None", "Odd", "Even", "Mark", "Space"};
    // Each item's data is its index 0 to 4 in this order, and form() saves that number as the
    // parity.
    for (int p = 0; p < 5; ++p) parity_->addItem(parities[p], p);
    parityCaption_ = new QLabel("Parity");
    form->addRow(parityCaption_, parity_);

    stopBits_ = new QComboBox;
    stopBits_->setObjectName("stopBits");
    stopBits_->addItem("1", 1);
    stopBits_->addItem("2", 2);
    stopBitsCaption_ = new QLabel("Stop bits");
    form->addRow(stopBitsCaption_, stopBits_);

    // Auto and Cancel are not auto-default, so Enter in a field presses OK and does not start a
    // scan.
    auto_ = new QPushButton("Auto");
    auto_->setObjectName("auto");
    auto_->setToolTip("Try every serial port and select the first one that opens.");
    auto_->setAutoDefault(false);
    ok_ = new QPushButton("OK");
    ok_->setObjectName("ok");
    ok_->setDefault(true);
    cancel_ = new QPushButton("Cancel");
    cancel_->setObjectName("cancel");
    cancel_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(auto_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    // The search says what it found where the user is looking.
    searchResult_ = new QLabel;
    searchResult_->setObjectName("searchResult");
    searchResult_->setWordWrap(true);
    searchResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    searchResult_->hide();

    auto* root = new QVBoxLayout(this);
    root->addWidget(section_);
    root->addWidget(searchResult_);
    root->addLayout(buttons);

    // Each number change goes through portNumberChanged, which keeps the typed device for the old
    // number before showing the new one.
    connect(port_, &QSpinBox::valueChanged, this, &PortSettingsDialog::portNumberChanged);
    connect(ok_, &QPushButton::clicked, this, &PortSettingsDialog::okClicked);
    connect(cancel_, &QPushButton::clicked, this, &PortSettingsDialog::cancelClicked);
    connect(auto_, &QPushButton::clicked, this, &PortSettingsDialog::autoClicked);
}

void PortSettingsDialog::load() {
    if (detected_) detected_(0); // refresh the list of devices
    // Saved settings win over the session's; if recalling them fails, the form shows the settings
    // in force.
    PortSettings p = s_.port;
    PortSettings saved;
    if (link::recallPortSettings(portContext(s_), saved)) p = saved;
    setForm(p);

    config::Captions captions;
    config::ReadProblems problems;
    const bool read = config::localCommSetWindow(s_.texts, captions, s_.local, s_.paths, problems);
    ui_.showProblems(problems);
    if (!read) return;
    // A caption is applied only when its key is present, so missing keys keep the English
    // defaults. If the file cannot be read at all, none are applied.
    auto set = [&](const char* key, auto&& apply) {
        if (const std::string* v = config::findCaption(captions, key)) apply(ui_.text(*v));
    };
    set("CommSetTitle", [this](const QString& v) { setWindowTitle(v); });
    set("CommSectionName", [this](const QString& v) { section_->setTitle(v); });
    set("PortNo", [this](const QString& v) { portCaption_->setText(v); });
    set("BaudRate", [this](const QString& v) { baudCaption_->setText(v); });
    set("DataBits", [this](const QString& v) { dataBitsCaption_->setText(v); });
    set("Parity", [this](const QString& v) { parityCaption_->setText(v); });
    set("StopBits", [this](const QString& v) { stopBitsCaption_->setText(v); });
    set("CommAuto", [this](const QString& v) { auto_->setText(v); });
    set("TipCommAuto", [this](const QString& v) { auto_->setToolTip(v); });
    set("CommFound", [this](const QString& v) { foundCaption_ = v; });
    set("CommNoneFound", [this](const QString& v) { noneFoundCaption_ = v; });
    // OK and Cancel use the program-wide words when they are set, not keys from this window's
    // captions.
    if (!s_.texts.cmdOk.empty()) ok_->setText(ui_.text(s_.texts.cmdOk));
    if (!s_.texts.cmdCancel.empty()) cancel_->setText(ui_.text(s_.texts.cmdCancel));
}

// devices_ is replaced first. The port value is then set with signals blocked, so
// portNumberChanged cannot copy the old device field over the freshly loaded slot. shownPort_ is
// read back from the spin box, which clamps a number outside its range.
void PortSettingsDialog::setForm(const PortSettings& p) {
    devices_ = p.devices;
    {
        const QSignalBlocker block(port_);
        port_->setValue(p.portNo);
    }
    shownPort_ = port_->value();
    showDevice(shownPort_);
    selectData(baud_, p.baudRate);
    selectData(dataBits_, p.dataBits);
    selectData(parity_, p.parity);
    selectData(stopBits_, p.stopBits);
}

// Unreadable fields fall back to 9600 baud, 8 data bits, parity 0 and 1 stop bit. The device
// field's text goes into the copy's slot for the current port, so the result includes an edit not
// yet moved into devices_.
PortSettings PortSettingsDialog::form() const {
    PortSettings p;
    p.portNo = port_->value();
    p.baudRate = currentInt(baud_, 9600);
    p.dataBits = currentInt(dataBits_, 8);
    p.parity = currentInt(parity_, 0);
    p.stopBits = currentInt(stopBits_, 1);
    p.devices = devices_;
    p.devices[static_cast<std::size_t>(p.portNo - 1)] = device_->text().trimmed().toStdString();
    return p;
}

void PortSettingsDialog::portNumberChanged(int port) {
    // The device text belongs to the number it was typed for.
    devices_[static_cast<std::size_t>(shownPort_ - 1)] = device_->text().trimmed().toStdString();
    // shownPort_ must name the new port before showDevice, so the next change files the field
    // under the right slot.
    shownPort_ = port;
    showDevice(port);
}

// The field shows the stored device. The detected device, or "(no device)", is only the
// placeholder, which appears when the field is left empty.
void PortSettingsDialog::showDevice(int port) {
    device_->setText(QString::fromStdString(devices_[static_cast<std::size_t>(port - 1)]));
    const QString found = detected_ ? detected_(port) : QString();
    device_->setPlaceholderText(found.isEmpty() ? QString("(no device)") : found);
}

bool PortSettingsDialog::saveState() {
    return link::keepPortSettings(portContext(s_), form());
}

// During a scan the port box turns red and follows the port being tried, and OK, Cancel and Auto
// are disabled. Setting the value emits valueChanged, so the device field follows too. A port
// outside 1 to kPortCount changes only the colour and the buttons.
void PortSettingsDialog::showScanPort(int port, bool scanning) {
    QPalette pal = port_->palette();
    pal.setColor(QPalette::Text, scanning ? QColor(0xFF, 0x00, 0x00) : QColor(0x00, 0x00, 0x00));
    port_->setPalette(pal);
    if (port >= 1 && port <= kPortCount) port_->setValue(port);
    for (QWidget* w : std::initializer_list<QWidget*>{ok_, cancel_, auto_})
        w->setEnabled(!scanning);
}

// The dialog closes only when applying succeeds; on failure it stays open with the values shown.
void PortSettingsDialog::okClicked() {
    if (link::applyPortSettings(portContext(s_), form())) discard();
}

void PortSettingsDialog::cancelClicked() {
    discard();
}

void PortSettingsDialog::autoClicked() {
    // The scan uses and saves what the window shows, not the settings in force.
    PortSettings shown = form();
    const link::PortSearchResult r = link::searchPorts(portContext(s_), shown);
    // The form is redrawn from shown after the search, so whatever the search left there becomes
    // visible.
    setForm(shown);
    // Found port 4 with a device reads as the found caption, then "4", then the device in
    // brackets; without a device only the number follows. Otherwise the none-found caption is
    // shown.
    QString text = noneFoundCaption_;
    if (r.found) {
        text = foundCaption_ + " " + QString::number(r.portNo);
        if (!r.device.empty()) text += " (" + QString::fromStdString(r.device) + ")";
    }
    searchResult_->setText(text);
    searchResult_->setAccessibleName(text);
    searchResult_->show();
}

QString PortSettingsDialog::searchResultText() const {
    return searchResult_->text();
}

// Escape goes the Cancel way: nothing is saved or applied.
void PortSettingsDialog::reject() {
    cancelClicked();
}

void PortSettingsDialog::closeEvent(QCloseEvent* event) {
    // The close box keeps what is shown for the next time without applying it.
    if (!done_) {
        saveState();
        discard();
    }
    // The event is accepted either way; after OK or Cancel, done_ is already set, so closing saves
    // nothing.
    event->accept();
}

// done_ makes a second call do nothing, for example a close event arriving after OK. deleteLater
// frees the dialog once control returns to the event loop, so no caller may keep a pointer to it
// afterwards.
void PortSettingsDialog::discard() {
    if (done_) return;
    done_ = true;
    hide();
    deleteLater();
}

} // namespace yavlo::app
