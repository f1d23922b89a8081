// Nothing lost, nothing misleading: every way out asks before unsaved data go, clearing says
// what it drops and leaves nothing of it on screen, a port search keeps the link alive, port
// errors say which device and why, and the demo never touches the real port settings.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/chart/chartwidget.h"
#include "app/windows/portsettingsdialog.h"
#include "appfixture.h"
#include "core/config/localisation.h"
#include "core/link/portsetup.h"
#include "core/linkstate.h"
#include "core/opensave.h"

using namespace yavlo::link;
using namespace yavlo::app;

namespace yavlo::test {
namespace {

void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

AppOptions demo(QStringList simArgs) {
    AppOptions o;
    o.demo = true;
    o.demoModel = "K1010";
    o.tickMs = 50; // fast, with room for a busy machine
    o.simArguments = std::move(simArgs);
    return o;
}

class SafetyTest : public AppFixture {
protected:
    // A whole download from the simulated logger: a record that no file holds yet.
    void downloadRecord(int samples = 40) {
        start(demo({"--samples", QString::number(samples), "--pace", "0"}));
        ASSERT_TRUE(waitFor([&] { return s().link.statusHandled; }, 10000));
        QTest::mouseClick(win().startButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor(
            [&] { return s().record.samples.loggedLength == samples && !s().link.downloading; },
            20000));
        ASSERT_TRUE(s().record.hasUnsavedSamples());
    }
    // A caption of the port-settings window as the language file gives it.
    QString portWindowCaption(const char* key) {
        config::Captions captions;
        config::ReadProblems problems;
        config::localCommSetWindow(s().texts, captions, s().local, s().paths, problems);
        const std::string* v = config::findCaption(captions, key);
        return v ? text(*v) : QString();
    }
};

TEST_F(SafetyTest, EveryWayOutAsksBeforeUnsavedDataAreLost) {
    settings();
    enum Way { Close, Exit, Reset };
    struct Case {
        Way way;
        bool resetAnswer;    // the reset question, when it is the way out
        SaveChoice choice;   // the answer to the save question
        bool saveDialogPath; // Save: the dialog names a file (else it is cancelled)
        bool saveAsked;
        bool quits;
    };
    const Case cases[] = {
        {Close, false, SaveChoice::Cancel, false, true, false},
        {Close, false, SaveChoice::Discard, false, true, true},
        {Close, false, SaveChoice::Save, true, true, true},
        {Close, false, SaveChoice::Save, false, true, false}, // the save did not happen
        {Exit, false, SaveChoice::Cancel, false, true, false},
        {Exit, false, SaveChoice::Save, true, true, true},
        {Reset, false, SaveChoice::Discard, false, false, false}, // No: nothing happens
        {Reset, true, SaveChoice::Cancel, false, true, false},
        {Reset, true, SaveChoice::Discard, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "way " << c.way << " choice " << static_cast<int>(c.choice) << " path "
                     << c.saveDialogPath);
        PortSettings kept;
        kept.portNo = 3;
        ASSERT_TRUE(savePortSettings(home.path("Yavlo.ini"), kept));
        popups.clear();
        quitRequests = 0;
        downloadRecord();
        const std::string saved = docs.path("saved.txt");
        std::remove(saved.c_str());
        saveAnswers = {c.choice};
        dialogs.answers = {c.saveDialogPath ? QString::fromStdString(saved) : QString()};
        answers = {c.resetAnswer};
        popups.clear();

        switch (c.way) {
        case Close:
            win().close();
            break;
        case Exit:
            QTest::mouseClick(win().exitButton(), Qt::LeftButton);
            break;
        case Reset:
            QTest::mouseDClick(win().timeField(), Qt::RightButton);
            break;
        }

        int saveQuestions = 0;
        for (const auto& p : popups) {
            if (p.kind != PopupKind::SaveQuestion) continue;
            ++saveQuestions;
            EXPECT_EQ(p.title, warn(Warn::ExitTitle));
            EXPECT_EQ(p.text, warn(Warn::SaveBeforeQuit));
        }
        EXPECT_EQ(saveQuestions, c.saveAsked ? 1 : 0);
        EXPECT_EQ(quitRequests, c.quits ? 1 : 0);
        EXPECT_EQ(win().isVisible(), !c.quits);
        EXPECT_EQ(s().record.samples.loggedLength, 40) << "the record is never dropped by asking";
        const bool written = c.choice == SaveChoice::Save && c.saveDialogPath;
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(saved)), written);
        if (written) {
            EXPECT_EQ(docs.read("saved.txt"), dataFileText(s()));
        }
        // The demo keeps its port settings in memory: no port question, Yavlo.ini untouched.
        EXPECT_EQ(popupsTitled(warn(Warn::ExitTitle)), saveQuestions);
        PortSettings after;
        ASSERT_TRUE(loadPortSettings(home.path("Yavlo.ini"), after));
        EXPECT_EQ(after.portNo, 3);
        app.reset();
    }
}

TEST_F(SafetyTest, OutsideTheDemoThePortQuestionFollowsTheSaveQuestion) {
    settings();
    PtyPair pty;
    startOn(pty);
    // A record held in no file, as a download leaves it.
    s().record.samples.loggedLength = 5;
    ASSERT_TRUE(s().record.hasUnsavedSamples());
    saveAnswers = {SaveChoice::Discard};
    answers = {false};
    win().close();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].kind, PopupKind::SaveQuestion);
    EXPECT_EQ(popups[1].kind, PopupKind::Confirm);
    EXPECT_EQ(popups[1].text, warn(Warn::ForgetPortSettings));
    EXPECT_EQ(quitRequests, 1);
}

TEST_F(SafetyTest, TheTitleNamesTheRecordAndMarksItUntilSaved) {
    settings();
    downloadRecord();
    // Flushes the status line, which also brings the title up to date.
    win().statusText();
    EXPECT_TRUE(win().windowTitle().startsWith(text(s().record.id) + "[*] - "))
        << win().windowTitle().toStdString();
    EXPECT_TRUE(win().isWindowModified());

    const QString out = QString::fromStdString(docs.path("kept.txt"));
    dialogs.answers = {out};
    ASSERT_TRUE(win().saveDataFile());
    win().statusText();
    EXPECT_TRUE(win().windowTitle().startsWith("kept.txt[*] - "))
        << win().windowTitle().toStdString();
    EXPECT_FALSE(win().isWindowModified());

    // Closing a saved record asks only the port question (the demo has none to ask).
    win().close();
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(popups.empty());
}

TEST_F(SafetyTest, ClearingSpeaksOfUnsavedDataOnlyWhenUnsavedAndLeavesNothingOnScreen) {
    settings();
    const std::string rec = home.write("rec.txt", dataFile(1, 'C', ramp(50)));
    PtyPair pty;
    startOn(pty);
    ASSERT_TRUE(win().openDataFile(QString::fromStdString(rec)));
    ASSERT_FALSE(win().cursorText(0).isEmpty());
    // Right after a save the data are safe: the question must not say otherwise.
    dialogs.answers = {QString::fromStdString(docs.path("copy.txt"))};
    ASSERT_TRUE(win().saveDataFile());
    answers = {true};
    QTest::mouseClick(win().titleLabel(), Qt::LeftButton);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, warn(Warn::ProgramTitle));
    EXPECT_EQ(popups[0].text, warn(Warn::ClearData));
    EXPECT_NE(popups[0].text, warn(Warn::ClearUnsavedData));

    EXPECT_EQ(s().record.samples.loggedLength, 0);
    for (const QString& readout :
         {win().cursorText(0), win().cursorText(1), win().windowStartText(), win().windowEndText()})
        EXPECT_TRUE(readout.isEmpty()) << readout.toStdString();
    // Moving a cursor over the empty chart brings nothing back.
    emit win().chart()->cursorMoved();
    EXPECT_TRUE(win().cursorText(0).isEmpty());
    EXPECT_EQ(win().windowTitle(), text(*config::findCaption(s().texts.mainWindow, "MainTitle")));
}

TEST_F(SafetyTest, SearchThenCancelLeavesTheLinkAsItWas) {
    settings();
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    startOn(pty, 20);
    ASSERT_TRUE(s().link.portOpen);
    QTest::mouseClick(win().commandButton(3), Qt::LeftButton);
    PortSettingsDialog* dialog = win().portSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->searchResultText().isEmpty());
    QTest::mouseClick(dialog->autoButton(), Qt::LeftButton);
    // The result is shown in the window. The pseudo-terminal on port 1 is never tried, so
    // which port (if any) is found depends on this machine's serial devices.
    const QString result = dialog->searchResultText();
    const QString found = portWindowCaption("CommFound");
    ASSERT_FALSE(found.isEmpty());
    EXPECT_TRUE(result.startsWith(found + " ") || result == portWindowCaption("CommNoneFound"))
        << result.toStdString();
    EXPECT_FALSE(result.startsWith(found + " 1 "));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    deleteDeferred();
    EXPECT_EQ(win().portSettingsDialog(), nullptr);

    // The working port is open again with its callback: the logger is asked and answers.
    EXPECT_TRUE(s().link.portOpen);
    EXPECT_EQ(s().port.portNo, 1);
    pty.receive(0, 100); // whatever was asked before the search
    const std::string asked = pty.receive(2, 5000);
    EXPECT_NE(asked.find("I\r"), std::string::npos) << asked;
    pty.send("i YS000077 K113\r");
    ASSERT_TRUE(waitFor([&] { return win().idText() == "ID=YS000077"; }, 5000))
        << win().idText().toStdString();
}

TEST_F(SafetyTest, PortErrorsAtStartUpNameTheDeviceAndTheReasonOverTheWindow) {
    settings();
    struct Case {
        const char* port;   // --port, or none
        int savedPortNo;    // Yavlo.ini without --port
        const char* names;  // in the text
        const char* reason; // in the text
    };
    const Case cases[] = {
        {"/dev/nonexistent", 0, "/dev/nonexistent", "No such file or directory"},
        {nullptr, 16, "port 16", "No serial device"}, // a number without a device
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        popups.clear();
        std::remove(home.path("Yavlo.ini").c_str());
        if (c.savedPortNo) {
            PortSettings p;
            p.portNo = c.savedPortNo;
            ASSERT_TRUE(savePortSettings(home.path("Yavlo.ini"), p));
        }
        bool windowUp = false;
        duringPopup = [&] { windowUp = app && win().isVisible(); };
        AppOptions o;
        if (c.port) o.port = c.port;
        start(o);
        duringPopup = nullptr;
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, warn(Warn::ProgramTitle));
        EXPECT_TRUE(popups[0].text.startsWith(warn(Warn::PortUnavailable)));
        EXPECT_TRUE(popups[0].text.contains(c.names)) << popups[0].text.toStdString();
        EXPECT_TRUE(popups[0].text.contains(c.reason)) << popups[0].text.toStdString();
        EXPECT_TRUE(windowUp) << "the error shows over the main window";
        EXPECT_FALSE(s().link.portOpen);
        app.reset();
    }
}

TEST_F(SafetyTest, TheDemoKeepsItsPortSettingsInMemory) {
    settings();
    PortSettings real;
    real.portNo = 2;
    real.baudRate = 4800;
    real.devices[1] = "/dev/ttyUSB9";
    ASSERT_TRUE(savePortSettings(home.path("Yavlo.ini"), real));
    const std::string before = home.read("Yavlo.ini");

    start(demo({"--samples", "10"}));
    ASSERT_FALSE(app->simDevice().isEmpty());
    EXPECT_TRUE(s().link.portOpen);
    QTest::mouseClick(win().commandButton(3), Qt::LeftButton);
    PortSettingsDialog* dialog = win().portSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->deviceField()->text(), app->simDevice()) << "the demo's own settings";
    EXPECT_EQ(dialog->baudField()->currentText(), "9600") << "not the real ones";
    // A search, a change kept with the close box, then OK: all of it stays in memory.
    QTest::mouseClick(dialog->autoButton(), Qt::LeftButton);
    dialog->portField()->setValue(1);
    dialog->deviceField()->setText(app->simDevice());
    dialog->baudField()->setCurrentText("19200");
    dialog->close();
    deleteDeferred();
    QTest::mouseClick(win().commandButton(3), Qt::LeftButton);
    dialog = win().portSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->baudField()->currentText(), "19200") << "kept for the next opening";
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    deleteDeferred();
    EXPECT_TRUE(s().link.portOpen);
    EXPECT_EQ(s().port.baudRate, 19200);

    win().close();
    EXPECT_EQ(quitRequests, 1);
    EXPECT_EQ(popupsTitled(warn(Warn::ExitTitle)), 0) << "no settings to forget";
    EXPECT_EQ(home.read("Yavlo.ini"), before);
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
