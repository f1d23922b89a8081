#pragma once
// The statistics window: for one channel, the whole record and the samples between the chart's
// cursors, each with maximum, minimum, mean, standard deviation, count, mean kinetic temperature
// and a histogram whose cursor reads out an interval's centre and count. The figures are made
// when the window opens and when the channel or an interval count changes; they do not follow
// the cursors or new data by themselves.

#include <QString>
#include <QWidget>
#include <array>
#include <functional>

#include "app/windows/windowparts.h"
#include "core/analysis/statistics.h"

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

class FileDialogs;
class HistogramWidget;
class QtUi;

class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    enum Block { kRecord = 0, kBetweenCursors = 1 };
    enum class Figure { Maximum, Minimum, Mean, Deviation, Count, MeanKinetic };

    // `dialogs` gives the file dialogs of the histogram export.
    StatisticsWindow(Session& session, QtUi& ui, std::function<FileDialogs*()> dialogs,
                     QWidget* parent = nullptr);

    // The statistics command: captions from the language file, shown, titled by where the record
    // came from, the channel list rebuilt, the first temperature computed.
    void open();
    // Computes both blocks for the channel shown in the list.
    void channelChosen();
    // The record on screen was replaced or changed: an open window shows it.
    void followRecord();
    void exportHistogram(Block block);

    void setSettingsPath(const QString& path) { settingsPath_ = path; }
    void saveGeometryState();

    int channel() const;
    const analysis::BlockStatistics& statistics(Block b) const { return blocks_[b].figures; }
    QString figureText(Block b, Figure f) const;
    QComboBox* channelList() const { return channelRing_; }
    QSpinBox* intervalField(Block b) const { return blocks_[b].intervals; }
    HistogramWidget* histogram(Block b) const { return blocks_[b].histogram; }
    QLineEdit* positionField(Block b) const { return blocks_[b].position; }
    QLabel* positionUnit(Block b) const { return blocks_[b].positionCaption; }
    QLineEdit* countField(Block b) const { return blocks_[b].histogramCount; }
    QPushButton* printButton() const { return buttons_.print; }
    QPushButton* exitButton() const { return buttons_.exit; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct BlockWidgets {
        QGroupBox* group = nullptr;
        std::array<QLabel*, 6> captions{};
        std::array<QLineEdit*, 6> fields{}; // by Figure
        QLabel* intervalsCaption = nullptr;
        QSpinBox* intervals = nullptr;
        HistogramWidget* histogram = nullptr;
        QLabel* positionCaption = nullptr; // the unit
        QLineEdit* position = nullptr;
        QLabel* countCaption = nullptr;
        QLineEdit* histogramCount = nullptr;
        analysis::BlockStatistics figures;
    };

    void buildWidgets();
    QGroupBox* buildBlock(Block b, const char* name);
    void applyCaptions();
    void rebuildChannelList();
    void showChannelLabels(int channel);
    // Computes one block (an interval count changed) or both (channel chosen, window opened).
    void compute(Block b);
    void computeBoth();
    void showFigures(Block b);
    void showCursor(Block b);
    void restoreGeometryState();

    Session& s_;
    QtUi& ui_;
    std::function<FileDialogs*()> dialogs_;
    QString settingsPath_;
    bool geometryRestored_ = false;
    QString exportCaption_;

    QLabel* channelCaption_ = nullptr;
    QComboBox* channelRing_ = nullptr;
    std::array<BlockWidgets, 2> blocks_;
    PrintExitButtons buttons_;
};

} // namespace yavlo::app
