/*
 * Drives the exception box's logic without putting a window on a screen. Most tests build a
 * TBoxFailure, write settings into its exception, and then create a TExceptionBox that takes its
 * buttons, focus and countdown from them. Input goes in as keys, presses and elapsed milliseconds,
 * and results come back through the box, the recorded handler actions and the settings the box
 * writes. For repeated showing, a lambda stands in for the presenter and returns the pressed
 * button. Handler slots and the open-box registry are shared beyond a single box, so the order of
 * setup and cleanup matters.
 */
#include "crashreport/core/ui/zorExcept_Box.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "crashreport/core/ui/zorExcept_Presenters.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "tests/crashreport/ZorSettingsSupport.h"

namespace {

// A failure with the game's settings; the action handlers are recorded.
struct TBoxFailure {
    // Both slot functions capture this, so the object must stay where it was built and outlive any
    // call through the slots.
    TBoxFailure()
    {
        Exception->SetFailure(ZorFailureException, std::make_exception_ptr(std::runtime_error("x")), 0, 0);
        // Other notification kinds are dropped, which lets the tests compare Actions as an exact
        // list.
        ZorSlots().NotifyHandlers = [this](THandlerWindow, uint8_t kind, uint8_t action, bool&, TIZXException&) {
            if (kind == ZorHandlerAction)
                Actions.push_back(action);
        };
        // Counts instead of ending the process, so a test can go on after the close action and
        // check that it asked for termination once.
        ZorSlots().TerminateProgram = [this] { ++Terminated; };
    }
    // Declaration order is construction order: the guard exists before the constructor body
    // replaces slots, and Module must come before Exception, whose initializer reads
    // Module.Handle. Destruction runs the other way, so the guard goes last.
    TSlotsGuard Slots;
    TSettingsModule Module{GameSettingsResource()};
    std::shared_ptr<TIZXException> Exception = TIZXException::Create(ModuleSettings(Module.Handle));
    std::vector<uint8_t> Actions;
    int Terminated = 0;
};

} // namespace

TEST(ZorExceptBox, FocusedButtonFollowsTheDueAutomaticAction)
{
    struct TCase {
        const char* Name;
        int32_t AutoClose, AutoRestart;
        bool AutoContinue, Continuable, CloseVisible, RestartVisible;
        int32_t FocusedBtn, Expected;
    };
    // The order of precedence is close, restart, continue, then the stored FocusedBtn. An action
    // whose button is hidden passes its turn on: with close and restart both due, hiding close
    // gives restart. Continue also needs a continuable failure, so the sixth row keeps its stored
    // 2.
    const TCase cases[] = {
        {"close due", 1, 1, true, true, true, true, 0, BoxBtnClose},
        {"close due but hidden", 1, 1, true, true, false, true, 0, BoxBtnRestart},
        {"restart due", 0, 1, true, true, true, true, 0, BoxBtnRestart},
        {"restart due but hidden", 0, 1, true, true, true, false, 0, BoxBtnContinue},
        {"continue", 0, 0, true, true, true, true, 0, BoxBtnContinue},
        {"continue, can't continue", 0, 0, true, false, true, true, 2, 2},
        {"nothing due", 0, 0, false, true, true, true, 3, 3},
    };
    for (const TCase& c : cases) {
        // A fresh failure for each row, because the focus choice is written back into the
        // settings.
        TBoxFailure f;
        TIZXException& e = *f.Exception;
        e.WriteSettingInt("AutoClose", c.AutoClose);
        e.WriteSettingInt("AutoRestart", c.AutoRestart);
        e.WriteSettingBool("AutoContinue", c.AutoContinue);
        e.WriteSettingBool("CloseBtnVis", c.CloseVisible);
        e.WriteSettingBool("RestartBtnVis", c.RestartVisible);
        e.WriteSettingInt("FocusedBtn", c.FocusedBtn);
        e.SetContinuable(c.Continuable);
        TExceptionBox box(e, 0, 0);
        EXPECT_EQ(box.FocusedButton(), c.Expected) << c.Name;
        // The choice is also stored: code that reads the setting later sees the due action's
        // button, not the configured one.
        EXPECT_EQ(e.ReadSettingInt("FocusedBtn"), c.Expected) << c.Name;
    }
}

TEST(ZorExceptBox, MessageBreaksOnlyInsideTheMiddle)
{
    struct TCase {
        std::u16string In, Out;
    };
    // Positions count from one. The blank after the full stop is replaced by the line break, not
    // kept. In the last row the stops are at 20 and 25 of 48 characters, both between 20 and 48 -
    // 10 = 38, so one message can be broken twice.
    const TCase cases[] = {
        // Full stop at 19: too early.
        {u"abcdefghijklmnopqr. second sentence here", u"abcdefghijklmnopqr. second sentence here"},
        // At 20 and 41 characters long: broken.
        {u"abcdefghijklmnopqrs. second sentence here", u"abcdefghijklmnopqrs.\r\nsecond sentence here"},
        // At length - 10: broken; at length - 9: kept.
        {u"abcdefghijklmnopqrstu. 123456789", u"abcdefghijklmnopqrstu.\r\n123456789"},
        {u"abcdefghijklmnopqrstu. 12345678", u"abcdefghijklmnopqrstu. 12345678"},
        {u"Short. Text.", u"Short. Text."},
        {u"", u""},
        {u"abcdefghijklmnopqrs. two. three sentences in all",
         u"abcdefghijklmnopqrs.\r\ntwo.\r\nthree sentences in all"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BreakMessageLines(c.In), c.Out) << WideToUtf8(c.In);
}

TEST(ZorExceptBox, CountdownFillsTheButtonAndPressesOnce)
{
    // Arguments are elapsed milliseconds, delay in seconds and width: 5000 of 10 * 1000 ms at
    // width 100 gives 50. With the flag set the ends move inward, to 5 and 94. A delay of zero
    // gives 0.
    EXPECT_EQ(CountdownPosition(0, 10, 100, false), 0);
    EXPECT_EQ(CountdownPosition(5000, 10, 100, false), 50);
    EXPECT_EQ(CountdownPosition(10000, 10, 100, false), 100);
    EXPECT_EQ(CountdownPosition(0, 10, 100, true), 5);
    EXPECT_EQ(CountdownPosition(10000, 10, 100, true), 94);
    EXPECT_EQ(CountdownPosition(5000, 0, 100, false), 0);

    TBoxFailure f;
    f.Exception->WriteSettingInt("AutoClose", 1);
    f.Exception->WriteSettingInt("AutoDelay", 10);
    TExceptionBox box(*f.Exception, 0, 0);
    ASSERT_EQ(box.CountdownButton(), BoxBtnClose);
    EXPECT_EQ(box.CountdownMs(), 10000u);
    // The press comes after the button is full: a pixel takes 10000 / 100 = 100 ms here, and the
    // press waits 50 ms more.
    EXPECT_EQ(box.CountdownPressMs(100), 10050u);
    f.Exception->WriteSettingInt("AutoDelay", 60); // the game's delay
    // The existing box has to follow the changed delay, as its answer is compared with boxes
    // created after the change.
    const uint64_t pressAt = box.CountdownPressMs(100);
    for (uint64_t t : {pressAt - 1, pressAt}) {
        // A new box for each time, since a press uses up a box's countdown. The two times pin the
        // press to its first millisecond.
        TExceptionBox probe(*f.Exception, 0, 0);
        bool pressed = false;
        probe.CountdownTick(t, 100, pressed);
        EXPECT_EQ(pressed, t == pressAt) << t;
    }
    f.Exception->WriteSettingInt("AutoDelay", 10);
    // Starts as true so that the check below proves the tick clears it as well as sets it.
    bool press = true;
    EXPECT_EQ(box.CountdownTick(5000, 100, press), 50);
    EXPECT_FALSE(press);
    EXPECT_EQ(box.CountdownTick(10000, 100, press), 100);
    EXPECT_FALSE(press);
    box.CountdownTick(10100, 100, press);
    EXPECT_TRUE(press);
    // 10200 is past the press time too; the box has to remember that it pressed, or a presenter
    // ticking on would repeat the action.
    box.CountdownTick(10200, 100, press);
    EXPECT_FALSE(press) << "pressed a second time";
    EXPECT_EQ(box.CountdownButton(), -1);

    // No delay, or nothing due: no countdown.
    f.Exception->WriteSettingInt("AutoDelay", 0);
    TExceptionBox still(*f.Exception, 0, 0);
    EXPECT_EQ(still.CountdownMs(), 0u);
    f.Exception->WriteSettingInt("AutoClose", 0);
    EXPECT_EQ(TExceptionBox(*f.Exception, 0, 0).CountdownButton(), -1);
}

TEST(ZorExceptBox, ButtonsCaptionsAndTheCloseRule)
{
    TBoxFailure f;
    TIZXException& e = *f.Exception;
    {
        TExceptionBox box(e, 0, 0);
        EXPECT_EQ(box.Message(), u"An error occurred in the application.");
        EXPECT_TRUE(box.Button(BoxBtnSend).Visible);
        EXPECT_FALSE(box.Button(BoxBtnSave).Visible);
        EXPECT_EQ(box.Button(BoxBtnClose).Caption, u"close application");
        EXPECT_TRUE(box.Button(BoxBtnContinue).Enabled);
        EXPECT_EQ(box.CloseButton(), BoxBtnContinue);
    }
    e.SetContinuable(false);
    {
        TExceptionBox box(e, 0, 0);
        EXPECT_FALSE(box.Button(BoxBtnContinue).Enabled);
        EXPECT_TRUE(box.Button(BoxBtnContinue).CannotContinueImage);
        EXPECT_EQ(box.CloseButton(), BoxBtnClose);
        // Escape acts as the button CloseButton names: close here, but continue while the failure
        // is continuable.
        box.Key(TBoxKey::Escape, 0);
        EXPECT_TRUE(box.IsClosed());
        EXPECT_EQ(f.Actions, std::vector<uint8_t>{ZorActionClose});
        EXPECT_EQ(f.Terminated, 1);
    }
    // Without close and restart buttons the disabled continue stays usable.
    e.WriteSettingBool("CloseBtnVis", false);
    e.WriteSettingBool("RestartBtnVis", false);
    // The failure is still not continuable, so it is the two hidden buttons that enable continue.
    EXPECT_TRUE(TExceptionBox(e, 0, 0).Button(BoxBtnContinue).Enabled);
    // The message variants: OK in the continue place, Details in variant 2.
    TExceptionBox ok(e, 3, 0);
    // Variant 3 shows the failure's own text, broken into lines, where variant 0 showed the
    // general sentence.
    EXPECT_EQ(ok.Message(), BreakMessageLines(e.FailureText()));
    EXPECT_NE(ok.Caption(), u"");
    EXPECT_EQ(ok.Button(BoxBtnContinue).Caption, u"&OK");
    EXPECT_FALSE(ok.Button(BoxBtnShow).Visible);
    EXPECT_EQ(TExceptionBox(e, 2, 0).Button(BoxBtnShow).Caption, u"&Details");
}

TEST(ZorExceptBox, KeysAndButtonsTakeTheirActions)
{
    TBoxFailure f;
    TExceptionBox box(*f.Exception, 0, 0);
    box.Key(TBoxKey::F1, 0);
    box.Press(BoxBtnSend, 0);
    EXPECT_FALSE(box.IsClosed()) << "sending keeps the box";
    box.Key(TBoxKey::Escape, 0); // continuable: continue
    EXPECT_TRUE(box.IsClosed());
    EXPECT_FALSE(box.ShowAgain());
    EXPECT_EQ(f.Actions, (std::vector<uint8_t>{ZorActionHelp, ZorActionContinue}))
        << "send without a delivery slot does nothing";
}

TEST(ZorExceptBox, ShowingTheReportRunsTheFullBoxAgainWithoutAutomaticActions)
{
    TBoxFailure f;
    TIZXException& e = *f.Exception;
    e.WriteSettingInt("AutoClose", 1);
    std::vector<std::pair<int32_t, int32_t>> shown; // variant, countdown button
    std::vector<bool> reportShown;
    // The lambda is called once per showing. Returning BoxBtnShow on the first call asks for
    // another round, and BoxClosedOutside on the second ends the loop.
    RunExceptionBox(e, 2, true, [&](TExceptionBox& box) {
        shown.push_back({box.Variant(), box.CountdownButton()});
        reportShown.push_back(box.ReportShown());
        return shown.size() == 1 ? BoxBtnShow : BoxClosedOutside;
    });
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, 2);
    EXPECT_EQ(shown[1], (std::pair<int32_t, int32_t>{0, -1}));
    EXPECT_EQ(reportShown, (std::vector<bool>{false, true}));
    // The changes stay in the exception's settings after the run: AutoClose was 1 and is now 0,
    // which is why the second box had no countdown.
    EXPECT_TRUE(e.ReadSettingBool("AutoShowBugRep"));
    EXPECT_EQ(e.ReadSettingInt("AutoClose"), 0);
    EXPECT_FALSE(e.ReadSettingBool("ShowBtnVis"));
    // Closed from outside: no action but the show's.
    EXPECT_EQ(f.Actions, std::vector<uint8_t>{ZorActionShowReport});

    // OK only: never shown again; a presenter that failed closes the box.
    int runs = 0;
    RunExceptionBox(e, 3, false, [&](TExceptionBox&) {
        ++runs;
        return BoxPresenterFailed;
    });
    EXPECT_EQ(runs, 1);
}

TEST(ZorExceptBox, OpenBoxRegistry)
{
    TBoxFailure f;
    TBoxFailure g;
    EXPECT_FALSE(IsBoxOpen());
    EXPECT_FALSE(CloseOpenBox());
    int closedF = 0, closedG = 0;
    RegisterOpenBox(f.Exception.get(), [&] { ++closedF; });
    RegisterOpenBox(g.Exception.get(), [&] { ++closedG; });
    EXPECT_TRUE(IsBoxOpen());
    EXPECT_TRUE(IsBoxOpen(f.Exception.get()));
    EXPECT_TRUE(CloseOpenBox(f.Exception.get()));
    EXPECT_EQ(closedF, 1);
    // Without an exception the box registered last is meant, so g's closer runs.
    EXPECT_TRUE(CloseOpenBox()); // the newest
    EXPECT_EQ(closedG, 1);
    // The closers hold references to this test's counters, so both entries must be gone before it
    // returns.
    UnregisterOpenBox(g.Exception.get());
    UnregisterOpenBox(f.Exception.get());
    EXPECT_FALSE(IsBoxOpen(f.Exception.get()));
    EXPECT_FALSE(CloseOpenBox());
}

TEST(ZorExceptBox, DetailsTabsAndColumns)
{
    EXPECT_EQ(DetailsTabCaptions({u"main thread ($1)", u"thread $2"}, {u"cpu registers", u"modules", u"disassembling"},
                                 false),
              (std::vector<std::u16string>{u"general", u"call stacks", u"cpu regs", u"modules", u"disasm"}));
    // Two entries alone don't make the plural: these give "call stack", while the numbered ones
    // above give "call stacks". With the last argument true, as below, the "general" tab is left
    // out.
    EXPECT_EQ(DetailsTabCaptions({u"main thread", u"worker"}, {}, false),
              (std::vector<std::u16string>{u"general", u"call stack"}));
    EXPECT_EQ(DetailsTabCaptions({u"a"}, {u"memory dump"}, true),
              (std::vector<std::u16string>{u"call stack", u"memory dump"}));

    // ParseColumns turns alignment and indentation into flags and leaves the bare caption.
    const std::vector<TColumn> columns = ParseColumns(SectionColumns(u"modules"));
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_TRUE(columns[0].RightAligned);
    EXPECT_EQ(columns[0].Caption, u"handle");
    EXPECT_TRUE(columns[2].Indented);
    EXPECT_EQ(columns[2].Caption, u"version");
    EXPECT_EQ(SectionColumns(u"processes", 5), u"^id|file name|gdi objects|user objects|priority|path");
    EXPECT_EQ(SectionColumns(u"anything else"), u"");

    // A column of ":" and a column of double blanks.
    std::vector<std::u16string> rows;
    // The colon stands at offset 3 and the double blank at offset 12 in all three rows, and each
    // becomes a tab. The single blank in "flag one" stays.
    ASSERT_TRUE(AutoColumns({u"eax:00000001  flag one", u"ebx:00000002  other", u"ecx:00000003  x"}, rows));
    EXPECT_EQ(rows,
              (std::vector<std::u16string>{u"eax\t00000001\tflag one", u"ebx\t00000002\tother", u"ecx\t00000003\tx"}));
    // Single blanks between words are no columns.
    EXPECT_FALSE(AutoColumns({u"one two", u"three four"}, rows));
}
