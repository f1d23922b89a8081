#pragma once
// The main window's chart of the record: the chart itself, the display controls (first sample,
// samples shown, sample numbers or times on the x axis), the cursor readouts and the scaling menu
// of the left axis. It follows the record through the window seam's record notice: a replaced
// record resets the scaling and adapts the controls to the model, every notice redraws. The main
// window places its three areas.

#include <QObject>
#include <QString>
#include <array>

#include "core/config/localisation.h"
#include "core/seams.h"

class QButtonGroup;
class QComboBox;
class QEvent;
class QGroupBox;
class QLabel;
class QMenu;
class QAction;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class ChartWidget;
class QtUi;

// The standard entries of the chart span ring; "8k", "12k" and "16k" are added per model.
inline constexpr std::array<int, 6> kSpanRingStandard = {100, 200, 500, 1000, 2000, 5000};
// The value of the span ring's last entry, "All": beyond any capacity, so the window is capped
// to the whole record.
inline constexpr int kWholeRecordSpan = 1 << 24;

// Adapts a span ring to a device type and returns the maximum of the chart start field for it
// (0 when the type leaves both unchanged). A trailing "All" entry stays last.
int adaptSpanRing(QComboBox& ring, int deviceType);

// Which time the record's views show, in the language's words: "logger clock (+01:00)",
// "local time (Europe/Berlin)", "UTC".
QString shownTimeCaption(const Session& s, const QtUi& ui);

class ChartPanel : public QObject {
    Q_OBJECT
public:
    ChartPanel(Session& session, QtUi& ui);
    ~ChartPanel() override;

    // The three areas the main window lays out (it becomes their owner).
    ChartWidget* chart() const { return chart_; }
    QGroupBox* displayControls() const { return displayGroup_; }
    QGroupBox* cursorReadouts() const { return cursorGroup_; }

    // Captions from the language file's MainWindow section.
    void applyCaptions(const config::Captions& mainWindow);
    // The record was replaced or changed: the chart, the cursors and the readouts show it.
    void recordChanged(RecordChange change);
    // Draws the record's window anew (nothing while there is no record).
    void redrawChart();
    // Nothing of a dropped record stays on screen.
    void clearChart();
    // The left axis name for a unit letter.
    void showUnit(char unit);
    int startFieldValue() const;
    int spanRingValue() const;

    // Puts a cursor (0 or 1) on a record index, bringing the window to it first when it lies
    // outside.
    void moveCursorToSample(int cursor, int index);
    // The wheel: `steps` entries of the span ring (positive: fewer samples), keeping the sample
    // under the pointer (at `anchorPoint` of the window, `anchorFraction` of the plot width) in
    // place. A drag: the window starts at `firstSample`.
    void zoom(int steps, double anchorPoint, double anchorFraction);
    void pan(int firstSample);
    // The scaling menu's entry for mode 0, 1 or 255 (automatic).
    void chooseScale(int mode);

    // The chart title of an export: the data source and the window's time range.
    QString exportTitle() const;
    // Writes the chart as SVG, PDF or PNG (twice the pixels on screen) with the export title.
    bool exportChart(const QString& path, const QString& suffix);

    QSpinBox* startField() const { return startField_; }
    QComboBox* spanRing() const { return spanRing_; }
    QMenu* scaleMenu() const { return scaleMenu_; }
    // 0: sample numbers on the x axis, 1: times.
    QRadioButton* xLabelSwitch(int i) const { return xLabelSwitch_[i == 1 ? 1 : 0]; }
    QString windowStartText() const;
    QString windowEndText() const;
    QString cursorText(int cursor) const;

signals:
    // The cursor readouts changed (a cursor moved or the window was redrawn): what follows
    // cursor 1 follows.
    void cursorsMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildChart();
    void buildDisplayControls();
    void buildCursorReadouts();
    void buildScaleMenu();
    // The controls and axes the model of a new record needs.
    void adaptToRecord();
    void setScaleCheck(int mode);
    void updateCursorReadouts();
    void showTimeViewCaption();
    // A cursor was moved on the chart: it takes the sample it now stands on.
    void cursorsMovedOnChart();
    bool exportPngDoubleSize(const QString& path) const;

    Session& s_;
    QtUi& ui_;
    QString chartTitle_;

    ChartWidget* chart_ = nullptr;
    QGroupBox* displayGroup_ = nullptr;
    QLabel* offsetCaption_ = nullptr;
    QSpinBox* startField_ = nullptr;
    QLabel* rangeCaption_ = nullptr;
    QComboBox* spanRing_ = nullptr;
    std::array<QRadioButton*, 2> xLabelSwitch_{};
    QButtonGroup* xLabelGroup_ = nullptr;
    QGroupBox* cursorGroup_ = nullptr;
    QString cursorSectionName_ = QStringLiteral("Cursors");
    QLabel* windowStart_ = nullptr;
    QLabel* windowEnd_ = nullptr;
    std::array<QLabel*, 2> cursorCaption_{};
    std::array<QLabel*, 2> cursorReadout_{};
    QMenu* scaleMenu_ = nullptr;
    std::array<QAction*, 3> scaleActions_{};
    int checkedScaleMode_ = 255;
};

} // namespace yavlo::app
