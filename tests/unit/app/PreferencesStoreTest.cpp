/*
 * Checks how typed settings travel between a JSON file and the store, in both directions. The
 * fixture plants raw JSON for the loading tests and reads the file back by itself for the saving
 * tests, so neither side relies on the code under test to judge itself. Settings go in through
 * typed setters or through properties by name, and come out as enum values, as raw strings or as
 * file entries. What is not usable must leave the fallback in place and the file untouched. The
 * enum test at the end needs no file and pins the raw strings and display names.
 */
#include "app/settings/PreferencesStore.h"

#include "QtPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The member defaults are the fallbacks expected from an empty file. A case names just the value
// that differs, and `{}` stands for a file from which nothing usable was read. A changed fallback
// in the store has to be changed here too.
struct Loaded {
    RecognitionLanguage recognitionLanguage = RecognitionLanguage::automatic;
    OverlaySide side = OverlaySide::right;
    bool fnEnabled = true;
    FnMode fnMode = FnMode::hold;
    DictationKey dictationKey = DictationKey::rightControl;
    QStringList dictionary = {};
    WritingStyle style = WritingStyle::formal;
    bool onboardingDone = false;
    bool keepRecentDictations = true;
};

// `stored` is the whole file and `expected` the whole set of settings, so a case for one key also
// proves that the other keys keep their fallbacks.
struct LoadCase {
    const char* stored;
    Loaded expected;
};

class PreferencesStoreTest : public testing::Test {
  protected:
    // Only names the file; it comes into being through `store` or through a write of the database,
    // which lets tests use its absence as proof that nothing was written.
    QString path() const { return directory.path() + QStringLiteral("/defaults.json"); }

    // Replaces the file as a whole. A failed ASSERT leaves just this helper and not the calling
    // test, which then goes on with whatever file is there. The file is flushed and closed when
    // `file` goes out of scope, so a database opened afterwards sees complete JSON.
    void store(const QByteArray& json) const {
        QFile file(path());
        // Without Truncate a short case such as `{}` could leave the tail of a longer earlier one
        // behind it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

    // Reads the file without the database. A missing file, broken JSON or a top level that is not
    // an object all give an empty object, so a comparison fails with a readable difference.
    QJsonObject fileContents() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    // Deleted with its contents when the fixture goes. The test framework builds a new fixture for
    // each test, so each one starts without a file.
    QTemporaryDir directory;
};

// Per key the table mixes accepted values, wrong spellings and wrong types. Raw strings are
// matched with their case: "pt" loads as Portuguese, while "PT" gives the automatic fallback.
TEST_F(PreferencesStoreTest, LoadsEachValueOrItsFallback) {
    // Two rules are easy to miss. A word list is taken whole or not at all: `["Zoë", 1]` gives an
    // empty list, not one word, while order, repeats and surrounding blanks of a valid list stay.
    // And the string "YES" counts as true for onboardingDone, while "NO" does not count as false
    // for keepRecentDictations, which stays true.
    const LoadCase cases[] = {
        {"{}", {}},
        {R"({"whisperRecognitionLanguage": "pt"})", {.recognitionLanguage = RecognitionLanguage::portuguese}},
        {R"({"whisperRecognitionLanguage": "PT"})", {}},
        {R"({"whisperRecognitionLanguage": ""})", {}},
        {R"({"whisperRecognitionLanguage": 5})", {}},
        {R"({"overlaySide": "left"})", {.side = OverlaySide::left}},
        {R"({"overlaySide": "Left"})", {}},
        {R"({"overlaySide": "right"})", {}},
        {R"({"fnEnabled": false})", {.fnEnabled = false}},
        {R"({"fnEnabled": "false"})", {}},
        {R"({"fnEnabled": 0})", {}},
        {R"({"fnMode": "toggle"})", {.fnMode = FnMode::toggle}},
        {R"({"fnMode": "Toggle"})", {}},
        {R"({"dictationKey": "menu"})", {.dictationKey = DictationKey::menu}},
        {R"({"dictationKey": "f24"})", {.dictationKey = DictationKey::f24}},
        {R"({"dictationKey": "fn"})", {.dictationKey = DictationKey::fn}},
        {R"({"dictationKey": "Menu"})", {}},
        {R"({"dictationKey": "F13"})", {}},
        {R"({"dictationKey": true})", {}},
        {R"({"personalDictionary": ["Zoë", "Łódź", "Kubernetes"]})",
         {.dictionary = {QStringLiteral("Zoë"), QStringLiteral("Łódź"), QStringLiteral("Kubernetes")}}},
        {R"({"personalDictionary": ["b", "a", "a", " a "]})",
         {.dictionary = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("a"),
                         QStringLiteral(" a ")}}},
        {R"({"personalDictionary": ["Zoë", 1]})", {}},
        {R"({"personalDictionary": "Zoë"})", {}},
        {R"({"writingStyle": "veryCasual"})", {.style = WritingStyle::veryCasual}},
        {R"({"writingStyle": "casual"})", {.style = WritingStyle::casual}},
        {R"({"writingStyle": "verycasual"})", {}},
        {R"({"onboardingDone": true})", {.onboardingDone = true}},
        {R"({"onboardingDone": "YES"})", {.onboardingDone = true}},
        {R"({"onboardingDone": "no"})", {}},
        {R"({"keepRecentDictations": false})", {.keepRecentDictations = false}},
        {R"({"keepRecentDictations": "NO"})", {}},
        {R"({"keepRecentDictations": 0})", {}},
    };
    for (const LoadCase& c : cases) {
        // Names the JSON of the failing case, since the expectations below share their lines
        // between all rows.
        SCOPED_TRACE(c.stored);
        store(c.stored);
        // A new database and store for each row, so nothing read for one row can carry over into
        // the next.
        DefaultsDatabase defaults(path());
        const PreferencesStore preferences(defaults);
        // All nine settings are compared for each row, not just the one the row is about.
        EXPECT_EQ(preferences.recognitionLanguage(), c.expected.recognitionLanguage);
        EXPECT_EQ(preferences.side(), c.expected.side);
        EXPECT_EQ(preferences.fnEnabled(), c.expected.fnEnabled);
        EXPECT_EQ(preferences.fnMode(), c.expected.fnMode);
        EXPECT_EQ(preferences.dictationKey(), c.expected.dictationKey);
        EXPECT_EQ(preferences.dictionary(), c.expected.dictionary);
        EXPECT_EQ(preferences.style(), c.expected.style);
        EXPECT_EQ(preferences.onboardingDone(), c.expected.onboardingDone);
        EXPECT_EQ(preferences.keepRecentDictations(), c.expected.keepRecentDictations);
    }
}

// With no file there, both objects start from the fallbacks. Constructing them must not save
// those, or a default would look like a choice made by the user.
TEST_F(PreferencesStoreTest, LoadingNeverWrites) {
    DefaultsDatabase defaults(path());
    const PreferencesStore preferences(defaults);
    EXPECT_FALSE(QFile::exists(path()));
}

// `name` is for the failure message, `assign` makes one change, and `key` with `stored` is the
// complete content the file must then have.
struct SaveCase {
    const char* name;
    // A function, so that typed setters and assignments by property name can share one table.
    std::function<void(PreferencesStore&)> assign;
    const char* key;
    QJsonValue stored;
};

// Covers typed setters as well as raw strings set by property name, the way QML does it. Both
// routes must end in the same stored form.
TEST_F(PreferencesStoreTest, EachAssignmentWritesItsKeyInItsStoredFormAndNothingElse) {
    // Property names and file keys are not always the same: the property `recognitionLanguage` is
    // stored as "whisperRecognitionLanguage", `side` as "overlaySide" and `style` as
    // "writingStyle".
    const SaveCase cases[] = {
        {"language", [](PreferencesStore& p) { p.setRecognitionLanguage(RecognitionLanguage::portuguese); },
         "whisperRecognitionLanguage", QStringLiteral("pt")},
        {"side", [](PreferencesStore& p) { p.setSide(OverlaySide::left); }, "overlaySide",
         QStringLiteral("left")},
        {"fn enabled", [](PreferencesStore& p) { p.setFnEnabled(false); }, "fnEnabled", false},
        {"keep recent dictations", [](PreferencesStore& p) { p.setKeepRecentDictations(false); },
         "keepRecentDictations", false},
        {"fn mode", [](PreferencesStore& p) { p.setFnMode(FnMode::toggle); }, "fnMode",
         QStringLiteral("toggle")},
        {"dictation key", [](PreferencesStore& p) { p.setDictationKey(DictationKey::scrollLock); },
         "dictationKey", QStringLiteral("scrollLock")},
        {"raw dictation key from QML",
         [](PreferencesStore& p) { p.setProperty("dictationKey", QStringLiteral("f13")); }, "dictationKey",
         QStringLiteral("f13")},
        {"dictionary",
         [](PreferencesStore& p) {
             // The repeated word must be stored twice; the setter does not remove duplicates, just
             // as loading keeps them.
             p.setDictionary({QStringLiteral("Zoë"), QStringLiteral("Zoë")});
         },
         "personalDictionary", QJsonArray{QStringLiteral("Zoë"), QStringLiteral("Zoë")}},
        {"empty dictionary", [](PreferencesStore& p) { p.setDictionary({}); }, "personalDictionary",
         QJsonArray{}},
        {"style", [](PreferencesStore& p) { p.setStyle(WritingStyle::veryCasual); }, "writingStyle",
         QStringLiteral("veryCasual")},
        {"onboarding", [](PreferencesStore& p) { p.setOnboardingDone(true); }, "onboardingDone", true},
        {"raw language from QML",
         [](PreferencesStore& p) { p.setProperty("recognitionLanguage", QStringLiteral("fr")); },
         "whisperRecognitionLanguage", QStringLiteral("fr")},
        {"raw style from QML", [](PreferencesStore& p) { p.setProperty("style", QStringLiteral("casual")); },
         "writingStyle", QStringLiteral("casual")},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the new database and store. Otherwise the keys of earlier rows would
        // still be in the file and the comparison of the whole object would fail.
        QFile::remove(path());
        DefaultsDatabase defaults(path());
        PreferencesStore preferences(defaults);
        c.assign(preferences);
        // Compares the whole object: after setSide(left) it must be exactly {"overlaySide":
        // "left"}, and one more key would fail. The outer parentheses keep the comma inside the
        // braces from splitting the macro's arguments.
        EXPECT_EQ(fileContents(), (QJsonObject{{QLatin1String(c.key), c.stored}}));
    }
}

// An assignment writes even when the store already holds that value, so a file changed by someone
// else is brought back in line.
TEST_F(PreferencesStoreTest, AssigningTheSameValueWritesItAgain) {
    DefaultsDatabase defaults(path());
    PreferencesStore preferences(defaults);
    preferences.setFnMode(FnMode::toggle);
    // A second database on the same file removes the key behind the store's back, while the store
    // still holds toggle.
    DefaultsDatabase(path()).remove(QStringLiteral("fnMode"));
    preferences.setFnMode(FnMode::toggle);
    EXPECT_EQ(fileContents().value(QStringLiteral("fnMode")), QJsonValue(QStringLiteral("toggle")));
}

// Each value assigned here differs from its fallback, so one that was not saved or not read back
// would show up as the fallback.
TEST_F(PreferencesStoreTest, AssignmentsRoundTripThroughTheFile) {
    {
        // The inner scope destroys this store and database before the second pair is made; what is
        // loaded below can have come through the file alone.
        DefaultsDatabase defaults(path());
        PreferencesStore preferences(defaults);
        preferences.setRecognitionLanguage(RecognitionLanguage::german);
        preferences.setSide(OverlaySide::left);
        preferences.setFnEnabled(false);
        preferences.setFnMode(FnMode::toggle);
        preferences.setDictationKey(DictationKey::pause);
        preferences.setDictionary({QStringLiteral("Straße")});
        preferences.setStyle(WritingStyle::casual);
        preferences.setOnboardingDone(true);
    }
    DefaultsDatabase defaults(path());
    const PreferencesStore loaded(defaults);
    EXPECT_EQ(loaded.recognitionLanguage(), RecognitionLanguage::german);
    EXPECT_EQ(loaded.side(), OverlaySide::left);
    EXPECT_FALSE(loaded.fnEnabled());
    EXPECT_EQ(loaded.fnMode(), FnMode::toggle);
    EXPECT_EQ(loaded.dictationKey(), DictationKey::pause);
    EXPECT_EQ(loaded.dictionary(), QStringList{QStringLiteral("Straße")});
    EXPECT_EQ(loaded.style(), WritingStyle::casual);
    EXPECT_TRUE(loaded.onboardingDone());
}

// Properties carry raw strings, while the typed getters return enum values; both must show the
// same state, whichever side was used to assign.
TEST_F(PreferencesStoreTest, PropertiesShowRawValuesAndNotifyOnChange) {
    DefaultsDatabase defaults(path());
    PreferencesStore preferences(defaults);
    int languageChanges = 0;
    QObject::connect(&preferences, &PreferencesStore::recognitionLanguageChanged, [&] { ++languageChanges; });
    // Without a file the properties show the raw forms of the fallbacks. For the automatic
    // language that is "auto", not the enumerator's name.
    EXPECT_EQ(preferences.property("recognitionLanguage").toString(), QStringLiteral("auto"));
    EXPECT_EQ(preferences.property("side").toString(), QStringLiteral("right"));
    EXPECT_EQ(preferences.property("fnMode").toString(), QStringLiteral("hold"));
    EXPECT_EQ(preferences.property("dictationKey").toString(), QStringLiteral("rightControl"));
    EXPECT_EQ(preferences.property("style").toString(), QStringLiteral("formal"));
    // The raw string is turned into its enum value, and the change signal fires once for this
    // route too.
    preferences.setProperty("recognitionLanguage", QStringLiteral("es"));
    EXPECT_EQ(preferences.recognitionLanguage(), RecognitionLanguage::spanish);
    EXPECT_EQ(languageChanges, 1);
    // The same value again, now through the typed setter. It is written to the file once more, as
    // another test shows, but listeners hear nothing.
    preferences.setRecognitionLanguage(RecognitionLanguage::spanish);
    EXPECT_EQ(languageChanges, 1) << "no change, no notification";
}

// An unknown raw string set by name leaves the value, the signal and the file alone.
TEST_F(PreferencesStoreTest, RawValueThatIsNoCaseIsIgnored) {
    DefaultsDatabase defaults(path());
    PreferencesStore preferences(defaults);
    int changes = 0;
    QObject::connect(&preferences, &PreferencesStore::sideChanged, [&] { ++changes; });
    // "Left" is a raw value of none of the five enums; for `side` it misses by its capital letter.
    for (const char* property : {"recognitionLanguage", "side", "fnMode", "dictationKey", "style"}) {
        preferences.setProperty(property, QStringLiteral("Left"));
    }
    // Value and signal are checked for `side`. The other four are covered by the missing file,
    // since an accepted assignment would have written it.
    EXPECT_EQ(preferences.side(), OverlaySide::right);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST(PreferenceEnumsTest, RawValuesAndDisplayNames) {
    // The rows must stand in the order of `allCases`, because the loop compares them by index.
    const std::tuple<RecognitionLanguage, std::string_view, std::string_view> languages[] = {
        {RecognitionLanguage::automatic, "auto", "Automatic"},
        {RecognitionLanguage::english, "en", "English"},
        {RecognitionLanguage::spanish, "es", "Español"},
        {RecognitionLanguage::portuguese, "pt", "Português"},
        {RecognitionLanguage::italian, "it", "Italiano"},
        {RecognitionLanguage::german, "de", "Deutsch"},
        {RecognitionLanguage::french, "fr", "Français"},
    };
    const auto all = allCases<RecognitionLanguage>();
    // Must stop the test on a mismatch: the loop runs to `all.size()` and would otherwise read
    // past the end of the table after a language is added.
    ASSERT_EQ(all.size(), std::size(languages));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& [language, raw, name] = languages[i];
        EXPECT_EQ(all[i], language);
        EXPECT_EQ(rawValue(language), raw);
        // The lookup returns an optional, so an unknown raw string compares unequal to the
        // language and fails.
        EXPECT_EQ(fromRawValue<RecognitionLanguage>(raw), language);
        EXPECT_EQ(displayName(language), name);
    }
    // Case matters, and the enumerator's own name is not a raw value: "auto" is known, "automatic"
    // is not.
    EXPECT_EQ(fromRawValue<RecognitionLanguage>("EN"), std::nullopt);
    EXPECT_EQ(fromRawValue<RecognitionLanguage>("automatic"), std::nullopt);

    EXPECT_EQ(allCases<FnMode>(), (std::array{FnMode::hold, FnMode::toggle}));
    EXPECT_EQ(rawValue(FnMode::toggle), "toggle");
    EXPECT_EQ(displayName(FnMode::hold), "Hold to talk");
    EXPECT_EQ(displayName(FnMode::toggle), "Press to start and stop");
    EXPECT_EQ(fromRawValue<FnMode>("Toggle"), std::nullopt);
}

} // namespace
} // namespace quillvoce
