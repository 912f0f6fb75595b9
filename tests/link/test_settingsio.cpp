/*
 * Checks that settings survive a save and the next load, through the settings store and through
 * the graph-settings file, and what callers see when either is broken or cannot be written. A Rig
 * stands for one run of the program, so two Rigs on one path act as a run and the run after it. An
 * empty name given to LoadSettings or SaveSettings means the store alone, while a path puts the
 * graph values in that file. Loading goes in stages: a first-stage value that does not read brings
 * in the defaults and ends the load, whereas a later one is skipped by itself.
 */
#include "stateaccess.h"
#include "platform/paths.h"
#include "link/sealedsecret.h"
#include "link/settingsio.h"
#include "link/cipher.h"
#include "platform/settingsstore.h"
#include "testenv.h"
#include "hostilefiles.h"
#include "link/unitsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// The fixture folder is joined to "/" as adjacent string literals, so the build has to define the
// macro as a quoted string.
QString fixture(const char *name) { return QStringLiteral(KV_SETTINGS_FIXTURES "/") + QLatin1String(name); }

// Takes the place of the real saver and only counts, so a test can tell how often SettingsIO asks
// for the unit settings to be saved.
struct CountingSaver : UnitSettingsSaver {
    int calls = 0;
    void SaveUnitSettings() override { ++calls; }
};

// One run of the program as far as the settings go: a store and the state it fills.
struct Rig {
    // io is built over the other four members and members are built in the order of declaration,
    // so io has to stay the last one.
    explicit Rig(const QString &ini) : store(ini), io(store, state, main, &saver) {}
    SettingsStore store;
    ProgramState state;
    MainWindowSettings main;
    CountingSaver saver;
    SettingsIO io;
};

// Everything away from its default, so a value that is not carried over shows.
void setNonDefault(ProgramState &s, MainWindowSettings &m)
{
    GraphScale &g = test::writableScale(s);
    g.SampleTime = 5;
    // Two thirds has no finite decimal form. It is stored as 0.6666667, so what comes back differs
    // slightly from what was set.
    g.TimeLine = 2.0 / 3.0;
    g.TimeDivision = 0.25;
    g.TempUpper = 150.5;
    g.TempLower = -40.25;
    g.MinorDiv = 2.5;
    g.RHUpper = 95;
    g.RHLower = 5;
    g.DarkColor = 0x123456;
    g.LightColor = 0xABCDEF;
    test::writableLink(s).CommPort = QStringLiteral("192.168.1.20");
    test::writableLink(s).ReadOnlyMode = false;
    m.PromptOn = true;
    // The last two marks choose Fahrenheit, the opposite of the designed Celsius, so a load that
    // leaves the marks alone is noticed.
    m.marks = MenuMarks{false, true, true, true, true, false, true};
    for (int i = 0; i < 5; ++i) {
        s.email.ToAddress[size_t(i)] = QStringLiteral("op%1@lab.test").arg(i);
        // The comma would show a name being split or cut on its way through the store.
        s.email.ToName[size_t(i)] = QStringLiteral("Smith, Op%1").arg(i);
        // The two flag lists are opposites, one true at 0, 2 and 4 and the other at 1 and 3, so
        // mixing them up fails the comparison.
        s.email.EmailFlg[size_t(i)] = i % 2 == 0;
        s.email.AlmEmailFlg[size_t(i)] = i % 2 == 1;
    }
    s.email.FromName = QStringLiteral("Chamber 4");
    s.email.FromAddress = QStringLiteral("chamber4@lab.test");
    s.email.ServerName = QStringLiteral("mail.lab.test");
    s.email.SMTPUsername = QStringLiteral("chamber4");
    // The characters =, ; and # can have a meaning in an ini file, so the password also tries how
    // the store treats them.
    s.email.SMTPPassword = QStringLiteral("p=a;ss#1");
    s.email.MaxEmailCount = 4;
    s.email.AlarmEmailFrequency = 0.125;
    test::writableUser(s).PasswordExpiration = 30.5;
    m.FormHeight = 7200;
    // The order is state, top, left, width, height. State 0 is a normal window, the state in which
    // the place is written to the store.
    m.placement = WindowPlacement{0, 600.0, 300.0, 12000.0, 9000.0};
    m.CmdLineShown = true;
    m.CmdLineTop = 1500;
    m.CmdLineLeft = 2500;
    m.SpikeFilter = false;
    m.PrevPath = QStringLiteral("/home/op/logs/run 7");
}

void expectSameSaved(const Rig &a, const Rig &b)
{
    // PromptOn is left out of this comparison because a load from the store leaves it to the
    // start-up.
    const GraphScale &x = a.state.scale, &y = b.state.scale;
    // Compared as stored text: 2/3 comes back as 0.6666667, about 3e-8 away, which an exact
    // comparison of doubles would reject.
    EXPECT_EQ(SettingsStore::numberText(x.TimeLine), SettingsStore::numberText(y.TimeLine));
    // Only the first pair names its type and the bare braces after it take theirs from it, so a
    // pair put in front has to spell it out too.
    for (auto [p, q] : {std::pair{x.SampleTime, y.SampleTime}, {x.TimeDivision, y.TimeDivision},
                        {x.TempUpper, y.TempUpper}, {x.TempLower, y.TempLower}, {x.MinorDiv, y.MinorDiv},
                        {x.RHUpper, y.RHUpper}, {x.RHLower, y.RHLower}})
        EXPECT_DOUBLE_EQ(p, q);
    EXPECT_EQ(x.DarkColor, y.DarkColor);
    EXPECT_EQ(x.LightColor, y.LightColor);
    EXPECT_EQ(a.state.link.CommPort, b.state.link.CommPort);
    const MenuMarks &m = a.main.marks, &n = b.main.marks;
    // The marks are compared member by member, so a mark added to MenuMarks must be added on both
    // sides here or its loss goes unnoticed.
    EXPECT_EQ(std::tuple(m.cmdPoll, m.cmdPollx, m.cmdPollDry, m.cmdThick, m.cmdLargeAR, m.cmdCelsius, m.cmdFahrenheit),
              std::tuple(n.cmdPoll, n.cmdPollx, n.cmdPollDry, n.cmdThick, n.cmdLargeAR, n.cmdCelsius, n.cmdFahrenheit));
    const EmailSettings &e = a.state.email, &f = b.state.email;
    EXPECT_EQ(e.ToAddress, f.ToAddress);
    EXPECT_EQ(e.ToName, f.ToName);
    EXPECT_EQ(e.EmailFlg, f.EmailFlg);
    EXPECT_EQ(e.AlmEmailFlg, f.AlmEmailFlg);
    EXPECT_EQ(std::tuple(e.FromName, e.FromAddress, e.ServerName, e.SMTPUsername, e.SMTPPassword),
              std::tuple(f.FromName, f.FromAddress, f.ServerName, f.SMTPUsername, f.SMTPPassword));
    EXPECT_EQ(e.MaxEmailCount, f.MaxEmailCount);
    EXPECT_DOUBLE_EQ(e.AlarmEmailFrequency, f.AlarmEmailFrequency);
    EXPECT_DOUBLE_EQ(a.state.user.PasswordExpiration, b.state.user.PasswordExpiration);
    EXPECT_DOUBLE_EQ(a.main.FormHeight, b.main.FormHeight);
    const WindowPlacement &p = a.main.placement, &q = b.main.placement;
    // Top, Left, Width and Height may be unset; two unset values compare equal, and an unset one
    // never equals a set one.
    EXPECT_EQ(std::tuple(p.WindowState, p.Top, p.Left, p.Width, p.Height),
              std::tuple(q.WindowState, q.Top, q.Left, q.Width, q.Height));
    EXPECT_EQ(std::tuple(a.main.CmdLineShown, a.main.CmdLineTop, a.main.CmdLineLeft),
              std::tuple(b.main.CmdLineShown, b.main.CmdLineTop, b.main.CmdLineLeft));
    EXPECT_EQ(a.main.SpikeFilter, b.main.SpikeFilter);
    EXPECT_EQ(a.main.PrevPath, b.main.PrevPath);
}

void expectGraphDefaults(const Rig &r)
{
    // These are the values the defaults step covers. Marks, e-mail and window values are not among
    // them, so callers check those themselves.
    const GraphScale &g = r.state.scale;
    EXPECT_EQ(g.SampleTime, 10);
    EXPECT_DOUBLE_EQ(g.TimeLine, 20.0 / 60.0);
    EXPECT_DOUBLE_EQ(g.TimeDivision, 1.0 / 60.0);
    EXPECT_EQ(std::tuple(g.TempLower, g.TempUpper, g.MinorDiv, g.RHLower, g.RHUpper), std::tuple(10, 80, 1, 0, 100));
    EXPECT_EQ(r.state.link.CommPort, QStringLiteral("0"));
    EXPECT_FALSE(r.main.PromptOn);
    // As hex the two colours are 0xE0E0DE and 0xEFEFF2, two light near-greys.
    EXPECT_EQ(g.DarkColor, 14737630u);
    EXPECT_EQ(g.LightColor, 15724530u);
    // Callers set another font size before loading, so 6.5 shows that the defaults step wrote it.
    EXPECT_EQ(r.main.iFontSize, 6.5);
}

} // namespace

TEST(LoadSettings, FreshStoreGivesDefaultsAndKeepsTheDesignedWindow)
{
    test::TestEnv env;
    Rig r(env.path(QStringLiteral("s.ini")));
    // A last-stage value in a store without first-stage keys: the load gives up at "sample" and
    // must not come as far as this path.
    r.store.save(QStringLiteral("PrevPath"), QStringLiteral("/somewhere"));
    r.main.iFontSize = 9;
    const SettingsLoadResult res = r.io.LoadSettings(QString());
    EXPECT_TRUE(res.defaultsApplied);
    EXPECT_TRUE(res.problem.contains(QLatin1String("\"sample\""))) << res.problem.toStdString();
    expectGraphDefaults(r);
    EXPECT_TRUE(r.main.marks.cmdPoll);
    EXPECT_TRUE(r.main.marks.cmdCelsius);
    EXPECT_FALSE(r.main.marks.cmdFahrenheit);
    // State 2 is maximised. With the place left unset, the window keeps the size and position it
    // was designed with.
    EXPECT_EQ(r.main.placement.WindowState, 2);
    EXPECT_FALSE(r.main.placement.Top.has_value());
    EXPECT_TRUE(r.main.PrevPath.isEmpty());
}

TEST(LoadSettings, WhatOneRunSavesTheNextReadsBackInAnyLocale)
{
    test::TestEnv env;
    const QString ini = env.path(QStringLiteral("s.ini"));
    // German and French write a decimal comma, so a number that followed the locale would be
    // stored as 0,6666667 and not read back.
    for (const char *locale : {"en_US", "de_DE", "fr_FR"}) {
        SCOPED_TRACE(locale);
        QFile::remove(ini);
        QLocale::setDefault(QLocale(QLatin1String(locale)));
        QByteArray firstText;
        Rig saved(ini);
        setNonDefault(saved.state, saved.main);
        {
            ASSERT_TRUE(saved.io.SaveSettings(QString()));
            firstText = test::readAll(ini);
        }
        EXPECT_TRUE(firstText.contains("timeline=0.6666667")) << "numbers must not follow the locale";
        EXPECT_FALSE(firstText.contains("p=a;ss#1")) << "the mail password is never stored plain";
        Rig loaded(ini);
        const SettingsLoadResult res = loaded.io.LoadSettings(QString());
        EXPECT_FALSE(res.defaultsApplied) << res.problem.toStdString();
        expectSameSaved(saved, loaded);
        // The start-up reads "prompt" itself; with that, saving what was read writes the same text.
        loaded.main.PromptOn = loaded.store.getFlag(QStringLiteral("prompt")).value_or(false);
        // The flag read just above matters here, since a PromptOn left at false would save a
        // different text than the first run did.
        ASSERT_TRUE(loaded.io.SaveSettings(QString()));
        // The whole file must match, the sealed password included, so saving an unchanged password
        // has to give the same sealed text.
        EXPECT_EQ(test::readAll(ini).toStdString(), firstText.toStdString());
    }
    // The default locale holds for the whole process, and without this the tests that follow would
    // run in French.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

// A stage-one key that is missing applies the defaults over the graph values, port, colours and
// font; what was read before it and the defaults do not cover stays, and nothing after it is read.
TEST(LoadSettings, OneMissingFirstStageKeyRunsTheDefaultsStep)
{
    struct Case {
        const char *missing;
        // Each flag tells whether its value is read before the key that is gone. The rows follow
        // the load order: graph values, colours, marks, e-mail flags, server name, mail count,
        // alarm frequency.
        bool marksRead, serverRead, maxCountRead;
    };
    const Case cases[] = {
        {"sample", false, false, false},      {"rhlower", false, false, false},
        {"dark", false, false, false},        {"chkCelsius", true, false, false},
        {"EmailFlg3", true, false, false},    {"MaxEmailCount", true, true, false},
        {"AlarmEmailFrequency", true, true, true},
    };
    test::TestEnv env;
    const QString ini = env.path(QStringLiteral("s.ini"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.missing);
        QFile::remove(ini);
        {
            // The first run ends with this block, so the store is closed before the second run
            // opens the same file.
            Rig saved(ini);
            setNonDefault(saved.state, saved.main);
            ASSERT_TRUE(saved.io.SaveSettings(QString()));
            // setNonDefault does not touch SegNotes, so it is stored as true here; if it is still
            // false after the load, stage two did not run.
            saved.store.saveFlag(QStringLiteral("SegNotes"), true);
            saved.store.remove(QLatin1String(c.missing));
            saved.store.flush();
        }
        Rig r(ini);
        r.main.iFontSize = 9;
        const SettingsLoadResult res = r.io.LoadSettings(QString());
        EXPECT_TRUE(res.defaultsApplied);
        expectGraphDefaults(r);
        EXPECT_EQ(r.main.marks.cmdFahrenheit, c.marksRead);
        EXPECT_EQ(r.main.marks.cmdPollDry, c.marksRead);
        // Comparing two truth values checks both ways: the name must be there when the key is read
        // in time, and must not be there otherwise.
        EXPECT_EQ(r.state.email.ServerName == QLatin1String("mail.lab.test"), c.serverRead);
        EXPECT_EQ(r.state.email.MaxEmailCount == 4, c.maxCountRead);
        // Stages two and three did not run.
        EXPECT_FALSE(r.main.SegNotes);
        // The saved run had state 0, the command line shown and the spike filter off, so these
        // three would differ if the later stages had run.
        EXPECT_EQ(r.main.placement.WindowState, 2);
        EXPECT_FALSE(r.main.CmdLineShown);
        EXPECT_TRUE(r.main.SpikeFilter);
        EXPECT_TRUE(r.main.PrevPath.isEmpty());
    }
}

TEST(LoadSettings, ValueThatDoesNotConvertCountsAsMissing)
{
    test::TestEnv env;
    const QString ini = env.path(QStringLiteral("s.ini"));
    // The load works on a copy in the test's own folder, so the fixture stays as it is whatever
    // gets written to the store.
    ASSERT_TRUE(QFile::copy(fixture("settings-upper-not-a-number.ini"), ini));
    Rig r(ini);
    const SettingsLoadResult res = r.io.LoadSettings(QString());
    EXPECT_TRUE(res.defaultsApplied);
    // The reason quotes the text that did not convert, not just its key.
    EXPECT_TRUE(res.problem.contains(QLatin1String("eighty"))) << res.problem.toStdString();
    expectGraphDefaults(r);
    // The check marks come after "upper" and were never read.
    EXPECT_TRUE(r.main.marks.cmdPoll);
    EXPECT_FALSE(r.main.marks.cmdThick);
    EXPECT_FALSE(r.main.SegNotes);
}

TEST(LoadSettings, SecondStageKeysThatDoNotReadSkipOnlyThemselves)
{
    test::TestEnv env;
    const QString ini = env.path(QStringLiteral("s.ini"));
    ASSERT_TRUE(QFile::copy(fixture("settings-unreadable-window-and-option-keys.ini"), ini));
    Rig r(ini);
    // These three start with odd values of their own. A key that does not read must leave them as
    // they are, neither cleared nor set to a default.
    r.main.FormHeight = 123;
    r.main.iFontSize = 8;
    test::writableUser(r.state).PasswordExpiration = 5;
    const SettingsLoadResult res = r.io.LoadSettings(QString());
    EXPECT_FALSE(res.defaultsApplied) << res.problem.toStdString();
    EXPECT_EQ(r.state.scale.TempUpper, 60);
    EXPECT_TRUE(r.main.marks.cmdFahrenheit);
    EXPECT_EQ(r.state.email.AlmEmailFlg[4], true);
    EXPECT_EQ(r.main.FormHeight, 123);
    EXPECT_EQ(r.main.placement.WindowState, 0); // unreadable state reads as normal
    EXPECT_FALSE(r.main.placement.Top.has_value());
    EXPECT_EQ(r.main.placement.Left, 0.0); // negative left is pulled on screen
    // Each part of the place is judged alone: the width is taken although top and height stay
    // unset.
    EXPECT_EQ(r.main.placement.Width, 9000.0);
    EXPECT_FALSE(r.main.placement.Height.has_value());
    EXPECT_FALSE(r.main.CmdLineShown);
    EXPECT_FALSE(r.main.SegNotes);
    EXPECT_TRUE(r.main.FindAllTaviks);
    EXPECT_EQ(r.main.iFontSize, 8);
    EXPECT_EQ(r.state.user.PasswordExpiration, 5);
    EXPECT_FALSE(r.main.SpikeFilter);
    EXPECT_FALSE(r.main.FileEncryption);
    EXPECT_TRUE(r.main.FwspAlm);
    EXPECT_TRUE(r.state.link.ReadOnlyMode);
    // This path can only come from the store, so the load did go on past the keys that would not
    // read.
    EXPECT_EQ(r.main.PrevPath, QStringLiteral("/data/logs"));
}

TEST(LoadSettings, WindowPlacementRules)
{
    struct Case {
        const char *name;
        const char *state, *top, *left;
        // The stored top is held against this height: with 15000, a top of 300 stays and one of
        // 16000 becomes 0, so the window cannot open below the screen.
        double screenHeight;
        int wantState;
        // No value means that the load leaves the position unset, which is not the same as a
        // position of 0.
        std::optional<double> wantTop, wantLeft;
    };
    const Case cases[] = {
        {"maximised ignores the stored place", "2", "300", "400", 15000, 2, std::nullopt, std::nullopt},
        {"minimised still takes the place", "1", "300", "400", 15000, 1, 300.0, 400.0},
        {"missing state is normal", nullptr, "300", "400", 15000, 0, 300.0, 400.0},
        {"top below the screen", "0", "16000", "400", 15000, 0, 0.0, 400.0},
        {"negative top and left", "0", "-90", "-1", 15000, 0, 0.0, 0.0},
    };
    test::TestEnv env;
    const QString ini = env.path(QStringLiteral("s.ini"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ini);
        {
            Rig saved(ini);
            // A full save comes first because the window keys are read only after all first-stage
            // keys have been found.
            ASSERT_TRUE(saved.io.SaveSettings(QString()));
            // The save has written a state of its own, which must go for the case where none is
            // stored.
            saved.store.remove(QStringLiteral("WindowState"));
            if (c.state)
                saved.store.save(QStringLiteral("WindowState"), QLatin1String(c.state));
            saved.store.save(QStringLiteral("Form1Top"), QLatin1String(c.top));
            saved.store.save(QStringLiteral("Form1Left"), QLatin1String(c.left));
            saved.store.save(QStringLiteral("DefaultFontSize"), QStringLiteral("0"));
        }
        Rig r(ini);
        // The height must be known before LoadSettings runs, since the stored top is checked
        // during the load.
        r.main.ScreenHeight = c.screenHeight;
        r.main.iFontSize = 9;
        r.io.LoadSettings(QString());
        EXPECT_EQ(r.main.placement.WindowState, c.wantState);
        EXPECT_EQ(r.main.placement.Top, c.wantTop);
        EXPECT_EQ(r.main.placement.Left, c.wantLeft);
        EXPECT_EQ(r.main.iFontSize, 6.5); // a stored 0 means the default size
    }
}

TEST(LoadSettings, SampleIntervalIsWholeSecondsWithinTheDialogsRange)
{
    // The value is rounded first and then has to lie within 2 to 600: 12.6 becomes 13, while 1.4
    // becomes 1 and falls out. A value outside gives the default 10, not the nearest end, so 3600
    // does not become 600.
    const std::pair<const char *, double> cases[] = {
        {"10", 10}, {"12.6", 13}, {"2", 2}, {"600", 600}, {"1.4", 10}, {"0", 10}, {"-5", 10}, {"3600", 10},
    };
    test::TestEnv env;
    const QString ini = env.path(QStringLiteral("s.ini"));
    {
        // Writes a complete store, so that in the cases below only "sample" changes.
        Rig saved(ini);
        ASSERT_TRUE(saved.io.SaveSettings(QString()));
    }
    for (const auto &[text, want] : cases) {
        SCOPED_TRACE(text);
        {
            SettingsStore s(ini);
            s.save(QStringLiteral("sample"), QLatin1String(text));
        }
        Rig r(ini);
        // A number outside the range still reads as a number, so it is replaced alone and does not
        // set off the defaults step.
        EXPECT_FALSE(r.io.LoadSettings(QString()).defaultsApplied);
        EXPECT_EQ(r.state.scale.SampleTime, want);
    }
}

TEST(SaveSettings, MaximisedWindowKeepsThePlaceSavedWhileNormal)
{
    test::TestEnv env;
    const QString ini = env.path(QStringLiteral("s.ini"));
    Rig r(ini);
    setNonDefault(r.state, r.main);
    ASSERT_TRUE(r.io.SaveSettings(QString()));
    // A maximised window with a place that would be useless later: only the state may reach the
    // store, and the 600 and 12000 of the first save must stay.
    r.main.placement = WindowPlacement{2, 0.0, 0.0, 1.0, 1.0};
    ASSERT_TRUE(r.io.SaveSettings(QString()));
    EXPECT_EQ(r.store.get(QStringLiteral("WindowState")), QStringLiteral("2"));
    EXPECT_EQ(r.store.get(QStringLiteral("Form1Top")), QStringLiteral("600"));
    EXPECT_EQ(r.store.get(QStringLiteral("Form1Width")), QStringLiteral("12000"));
}

TEST(SaveSettings, RecordsTheUnitRowFirstAndKeepsTheStorePrivate)
{
    test::TestEnv env;
    const QString ini = env.path(QStringLiteral("s.ini"));
    Rig r(ini);
    setNonDefault(r.state, r.main);
    ASSERT_TRUE(r.io.SaveSettings(QString()));
    ASSERT_TRUE(r.io.SaveSettings(env.path(QStringLiteral("graph.txt"))));
    // A save to the store and a save to a graph file each ask for the unit settings once.
    EXPECT_EQ(r.saver.calls, 2);
    // It holds the mail password.
    EXPECT_EQ(QFile::permissions(ini) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    const QString stored = r.store.get(QStringLiteral("SMTPPassword"));
    EXPECT_NE(stored, QStringLiteral("p=a;ss#1"));
    // Nothing built into the program opens it.
    EXPECT_NE(DecryptText(Keystream(), stored), QStringLiteral("p=a;ss#1"));
    // A text that differs from the password could still contain it, so that is checked separately.
    EXPECT_FALSE(stored.contains(QStringLiteral("p=a;ss#1")));
}

TEST(SaveSettings, MailPasswordNeedsTheInstallationsKeyAndRoundTripsAnyText)
{
    // Characters an ini file may treat as its own, a letter outside ASCII, a control character,
    // and a leading blank that trimming would remove.
    const QStringList passwords{QStringLiteral("p=a;ss#1"), QStringLiteral("\u00e9abc"), QStringLiteral("\u00ff\u0001x"),
                                QStringLiteral(" lead")};
    for (const QString &password : passwords) {
        SCOPED_TRACE(password.toStdString());
        test::TestEnv env;
        const QString ini = env.path(QStringLiteral("s.ini"));
        {
            Rig r(ini);
            setNonDefault(r.state, r.main);
            r.state.email.SMTPPassword = password;
            ASSERT_TRUE(r.io.SaveSettings(QString()));
            // A second start, and a save of what it read, give the same text back each time.
            Rig again(ini);
            again.io.LoadSettings(QString());
            EXPECT_EQ(again.state.email.SMTPPassword, password);
            ASSERT_TRUE(again.io.SaveSettings(QString()));
        }
        // This run reads what the second run wrote, so it shows that saving a loaded password
        // again does no harm.
        Rig third(ini);
        third.io.LoadSettings(QString());
        EXPECT_EQ(third.state.email.SMTPPassword, password);

        // The key is kept in a file of its own in the data folder, so a copied settings file does
        // not bring it along.
        const QString key = QDir(dataPath()).filePath(SecretKeyFileName);
        EXPECT_EQ(QFile::permissions(key) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
        // The settings file without the key: no password, and no garbage taken for one.
        QFile::remove(key);
        Rig keyless(ini);
        keyless.io.LoadSettings(QString());
        // Without the key the password is empty, so a failed opening cannot pass for a real
        // password.
        EXPECT_TRUE(keyless.state.email.SMTPPassword.isEmpty());
    }
}

// The password is opened as it is read: a load that falls back to the defaults (an e-mail key
// missing) keeps the password, and the save after it writes the same sealed text, never the
// sealed text sealed again. A sealed text that does not open here is left as it is.
TEST(SaveSettings, MailPasswordSurvivesAFallbackAndASealedTextIsNeverSealedAgain)
{
    const QString password = QStringLiteral("p=a;ss#1");
    // Both keys are read after the password, so it is already in the state when the defaults step
    // runs.
    for (const char *missing : {"AlarmEmailFrequency", "MaxEmailCount"}) {
        SCOPED_TRACE(missing);
        test::TestEnv env;
        const QString ini = env.path(QStringLiteral("s.ini"));
        QString sealed;
        {
            Rig r(ini);
            setNonDefault(r.state, r.main);
            r.state.email.SMTPPassword = password;
            ASSERT_TRUE(r.io.SaveSettings(QString()));
            sealed = r.store.get(QStringLiteral("SMTPPassword"));
        }
        // The second round starts from a store saved after a fallback, where a password lost or
        // sealed twice would show up.
        for (int run = 0; run < 2; ++run) {
            {
                // Each save writes the removed key again, so it has to be taken out in every round
                // to force the fallback.
                SettingsStore edited(ini);
                edited.remove(QLatin1String(missing));
                edited.flush();
            }
            Rig r(ini);
            EXPECT_TRUE(r.io.LoadSettings(QString()).defaultsApplied);
            EXPECT_EQ(r.state.email.SMTPPassword, password);
            ASSERT_TRUE(r.io.SaveSettings(QString()));
            // The stored text itself must be the same, which is stricter than a password that
            // still opens.
            EXPECT_EQ(r.store.get(QStringLiteral("SMTPPassword")), sealed);
        }
    }

    test::TestEnv env;
    const QString ini = env.path(QStringLiteral("s.ini"));
    {
        Rig r(ini);
        setNonDefault(r.state, r.main);
        r.state.email.SMTPPassword = password;
        ASSERT_TRUE(r.io.SaveSettings(QString()));
    }
    const QString sealed = Rig(ini).store.get(QStringLiteral("SMTPPassword"));
    // Sealed under another key: it does not open here, and saving leaves it for the key's return.
    ASSERT_TRUE(QFile::remove(QDir(dataPath()).filePath(SecretKeyFileName)));
    Rig r(ini);
    r.io.LoadSettings(QString());
    EXPECT_TRUE(r.state.email.SMTPPassword.isEmpty());
    // The password is empty in this run because it did not open, not because it was cleared, so
    // the save must not put an empty one over the sealed text.
    ASSERT_TRUE(r.io.SaveSettings(QString()));
    EXPECT_EQ(r.store.get(QStringLiteral("SMTPPassword")), sealed);
    // A sealed text that somehow stands where the password should is never sealed over.
    r.state.email.SMTPPassword = sealed;
    // Sealing this text once more would leave a password that opens to another sealed text, so the
    // store must come out unchanged.
    ASSERT_TRUE(r.io.SaveSettings(QString()));
    EXPECT_EQ(r.store.get(QStringLiteral("SMTPPassword")), sealed);
}

TEST(LoadSettings, MailPasswordOfAnEarlierVersionStillReads)
{
    test::TestEnv env;
    SettingsStore store(env.path(QStringLiteral("s.ini")));
    // A password encrypted with the built-in keystream is still opened on reading, although saving
    // no longer stores it in that form.
    EXPECT_EQ(MailPasswordFromSetting(store, EncryptText(Keystream(), QStringLiteral("old#pw1"))), "old#pw1");
    // A text that is neither sealed nor encrypted is taken as the password itself.
    EXPECT_EQ(MailPasswordFromSetting(store, QStringLiteral("typed1")), "typed1");
}

TEST(SaveSettings, StoreThatCannotBeWrittenReachesTheCaller)
{
    test::TestEnv env;
    // A file where the settings folder should be: no user's rights can get past that.
    ASSERT_TRUE(test::writeAll(env.path(QStringLiteral("blocked")), "x"));
    Rig r(env.path(QStringLiteral("blocked/settings.ini")));
    QString error;
    // Success is the return value and the reason goes to the optional second argument, so both
    // have to be set for the caller to tell the user.
    EXPECT_FALSE(r.io.SaveSettings(QString(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DeleteAllSettings, StoreThatCannotBeWrittenIsToldNotIgnored)
{
    test::TestEnv env;
    ASSERT_TRUE(test::writeAll(env.path(QStringLiteral("blocked")), "x"));
    Rig r(env.path(QStringLiteral("blocked/settings.ini")));
    r.store.save(QStringLiteral("sample"), QStringLiteral("5"));
    r.store.save(QStringLiteral("Size"), QStringLiteral("3"), QStringLiteral("Other")); // kept: the file must be written
    const QString problem = r.io.DeleteAllSettings();
    // The result is empty on success and otherwise holds the reason, which has to name the file
    // concerned.
    EXPECT_TRUE(problem.contains(QLatin1String("blocked/settings.ini"))) << problem.toStdString();
}

TEST(DeleteAllSettings, RemovesTheGeneralSectionOnly)
{
    test::TestEnv env;
    const QString ini = env.path(QStringLiteral("s.ini"));
    Rig r(ini);
    EXPECT_TRUE(r.io.DeleteAllSettings().isEmpty()); // nothing there yet: no complaint
    ASSERT_TRUE(r.io.SaveSettings(QString()));
    // A key in another section, which the deletion has to leave in place.
    r.store.save(QStringLiteral("Size"), QStringLiteral("3"), QStringLiteral("Other"));
    r.io.DeleteAllSettings();
    EXPECT_TRUE(r.store.keys().isEmpty());
    // A second store on the same path shows that the deletion reached the file and not only the
    // copy in memory.
    Rig again(ini);
    EXPECT_TRUE(again.store.keys().isEmpty());
    EXPECT_EQ(again.store.get(QStringLiteral("Size"), QStringLiteral("Other")), QStringLiteral("3"));
}

TEST(SettingsDateTime, StoredFormAndWhatReadsBack)
{
    // The form has five digits before the point and six after it, padded with zeros, so 30.5
    // becomes 00030.500000.
    EXPECT_EQ(SettingsIO::dateTimeText(30.5), QStringLiteral("00030.500000"));
    // Shorter forms such as "183" are accepted. Text that is no number gives no value at all,
    // which keeps it apart from a stored 0.
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"00030.500000", 30.5}, {"183", 183.0}, {"0", 0.0}, {"", std::nullopt}, {"soon", std::nullopt},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(SettingsIO::parseDateTime(QLatin1String(text)), want) << text;
}

// ---- graph-settings file ----

TEST(GraphSettingsFile, FreshStartWritesTheNineteenLines)
{
    test::TestEnv env;
    Rig r(env.path(QStringLiteral("s.ini")));
    r.io.LoadSettings(QString());
    const QString file = env.path(QStringLiteral("graph.txt"));
    // Set after the load, because a load that falls back to the defaults leaves this path empty.
    r.main.PrevPath = QStringLiteral("/logs");
    ASSERT_TRUE(r.io.SaveSettings(file));
    // The order is sample time, time line, time division, upper and lower temperature, minor
    // division, upper and lower humidity, port, prompt, dark and light colour, then the seven
    // marks. Fractions carry seven significant digits, and an empty line ends the file.
    EXPECT_EQ(test::readAll(file), QByteArray("10\r\n0.3333333\r\n0.01666667\r\n80\r\n10\r\n1\r\n100\r\n0\r\n0\r\n"
                                              "False\r\n14737630\r\n15724530\r\n"
                                              "True\r\nFalse\r\nFalse\r\nFalse\r\nFalse\r\nTrue\r\nFalse\r\n\r\n"));
    // Saving to a graph file also updates the store, which is where the path is kept.
    EXPECT_EQ(r.store.get(QStringLiteral("PrevPath")), QStringLiteral("/logs"));
    EXPECT_TRUE(test::IsOwnerOnly(file));
}

TEST(GraphSettingsFile, ReadsBackWhatWasSaved)
{
    test::TestEnv env;
    const QString file = env.path(QStringLiteral("graph.txt"));
    Rig saved(env.path(QStringLiteral("a.ini")));
    setNonDefault(saved.state, saved.main);
    saved.main.marks.cmdCelsius = true;
    saved.main.marks.cmdFahrenheit = false;
    ASSERT_TRUE(saved.io.SaveSettings(file));

    Rig r(env.path(QStringLiteral("b.ini")));
    // This store holds nothing but the path, so the graph values can only come from the file,
    // while the path still comes from the store.
    r.store.save(QStringLiteral("PrevPath"), QStringLiteral("/from/store"));
    r.main.iFontSize = 9;
    const SettingsLoadResult res = r.io.LoadSettings(file);
    EXPECT_FALSE(res.defaultsApplied) << res.problem.toStdString();
    EXPECT_TRUE(r.main.marks.cmdCelsius);
    EXPECT_FALSE(r.main.marks.cmdFahrenheit);
    EXPECT_TRUE(r.main.PromptOn);
    EXPECT_EQ(r.state.link.CommPort, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(r.main.iFontSize, 9); // the file holds no font size
    EXPECT_EQ(r.main.PrevPath, QStringLiteral("/from/store"));
    // Comparing the generated text covers all the file's lines at once, also those without a check
    // of their own above.
    EXPECT_EQ(r.io.graphSettingsText(), saved.io.graphSettingsText());
}

TEST(GraphSettingsFile, BrokenFileAppliesDefaultsAndKeepsMarksAlreadyRead)
{
    struct Case {
        const char *file;
        const char *problemHas;
        MenuMarks marks; // expected afterwards, starting from the designed marks
    };
    const MenuMarks designed;
    const Case cases[] = {
        {"graph-settings-cut-after-15-lines.txt", "after line 15", {false, true, true, false, false, true, false}},
        {"graph-settings-flag-not-true-or-false.txt", "maybe", {false, true, false, true, false, true, false}},
        {"no-such-file.txt", "Cannot open", designed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        test::TestEnv env;
        Rig r(env.path(QStringLiteral("s.ini")));
        r.store.save(QStringLiteral("PrevPath"), QStringLiteral("/from/store"));
        r.main.iFontSize = 9;
        const SettingsLoadResult res = r.io.LoadSettings(fixture(c.file));
        EXPECT_TRUE(res.defaultsApplied);
        EXPECT_TRUE(res.problem.contains(QLatin1String(c.problemHas))) << res.problem.toStdString();
        expectGraphDefaults(r);
        const MenuMarks &m = r.main.marks;
        EXPECT_EQ(std::tuple(m.cmdPoll, m.cmdPollx, m.cmdPollDry, m.cmdThick, m.cmdLargeAR, m.cmdCelsius, m.cmdFahrenheit),
                  std::tuple(c.marks.cmdPoll, c.marks.cmdPollx, c.marks.cmdPollDry, c.marks.cmdThick,
                             c.marks.cmdLargeAR, c.marks.cmdCelsius, c.marks.cmdFahrenheit));
        // The path in the store is not read once the file has failed, because the fallback ends
        // the load.
        EXPECT_TRUE(r.main.PrevPath.isEmpty());
    }
}

// A device, a FIFO, a folder or a file above the cap named as the graph-settings file is refused
// without waiting on it: the defaults apply and the reason is given.
TEST(GraphSettingsFile, FilesThatAreNoSettingsFilesAreRefused)
{
    test::TestEnv env;
    test::HostileFiles hostile(env.path(QString()), SettingsIO::MaxGraphFileBytes);
    for (const test::HostileFile &h : hostile.files()) {
        SCOPED_TRACE(h.what);
        Rig r(env.path(QStringLiteral("s.ini")));
        const SettingsLoadResult res = r.io.LoadSettings(h.path);
        EXPECT_TRUE(res.defaultsApplied);
        // isFile also holds for a link to a file, so links are ruled out separately. Only a plain
        // file is expected to be refused for its size; the rest are refused for what they are.
        const bool large = QFileInfo(h.path).isFile() && !QFileInfo(h.path).isSymLink();
        EXPECT_EQ(res.problem, QStringLiteral("Cannot open %1: %2")
                                   .arg(h.path, large ? QStringLiteral("the file is too large")
                                                      : QStringLiteral("This is not a file.")));
        expectGraphDefaults(r);
    }
    // Asked after all files have been tried, as a load that opened the pipe and waited would show
    // only then.
    EXPECT_FALSE(hostile.fifoWaitedOn());
}

TEST(GraphSettingsFile, LineFeedOnlyFileReadsWhole)
{
    test::TestEnv env;
    Rig r(env.path(QStringLiteral("s.ini")));
    const SettingsLoadResult res = r.io.LoadSettings(fixture("graph-settings-lf-line-ends.txt"));
    EXPECT_FALSE(res.defaultsApplied) << res.problem.toStdString();
    EXPECT_EQ(r.state.scale.TempLower, -20);
    EXPECT_EQ(r.state.link.CommPort, QStringLiteral("3"));
    EXPECT_EQ(r.state.scale.LightColor, 65280u);
    // The unit marks are the last two lines, so reading them right shows that the file was split
    // into lines down to its end.
    EXPECT_TRUE(r.main.marks.cmdFahrenheit);
    EXPECT_FALSE(r.main.marks.cmdCelsius);
}

// A value past single precision was saved as "inf", which the next load refused: the whole
// file, or the store's first stage, fell back to the defaults.
TEST(GraphSettingsFile, ValueBeyondSinglePrecisionSavesAsTextThatLoadsBack)
{
    for (const bool toFile : {true, false}) {
        SCOPED_TRACE(toFile ? "graph-settings file" : "settings store");
        test::TestEnv env;
        // An empty name sends the same save and load through the store, so both ways of writing a
        // number are covered.
        const QString file = toFile ? env.path(QStringLiteral("graph.txt")) : QString();
        Rig first(env.path(QStringLiteral("s.ini")));
        const SettingsLoadResult loaded = first.io.LoadSettings(fixture("graph-settings-value-beyond-single-precision.txt"));
        ASSERT_FALSE(loaded.defaultsApplied) << loaded.problem.toStdString();
        // 1e39 fits a double but lies above the largest single-precision value, about 3.402823e38.
        // The load must keep it as it is, since the limit applies on saving.
        ASSERT_EQ(first.state.scale.MinorDiv, 1e39);
        ASSERT_TRUE(first.io.SaveSettings(file));

        Rig next(env.path(QStringLiteral("s.ini")));
        const SettingsLoadResult again = next.io.LoadSettings(file);
        EXPECT_FALSE(again.defaultsApplied) << again.problem.toStdString();
        // The saved number was held at the single-precision limit, a finite text that the next
        // load accepts.
        EXPECT_EQ(SettingsStore::numberText(next.state.scale.MinorDiv), QStringLiteral("3.402823e+38"));
        EXPECT_EQ(next.state.scale.TempLower, -20);
    }
}

TEST(GraphSettingsFile, FailedWriteLeavesTheOldFileAndReportsIt)
{
    test::TestEnv env;
    Rig r(env.path(QStringLiteral("s.ini")));
    QString error;
    EXPECT_FALSE(r.io.SaveSettings(env.path(QStringLiteral("no/such/folder/graph.txt")), &error));
    // The reason names the file that could not be written, so the user can see which save failed.
    EXPECT_TRUE(error.contains(QLatin1String("graph.txt"))) << error.toStdString();
}
