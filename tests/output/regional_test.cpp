#include "output/regional.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <locale.h>
#include <string>
#include <vector>

namespace tavrel {
namespace {

TEST(RegionalSettings, EnglishTimeOfDay)
{
    struct Row {
        int hour, minute, second;
        const char* expected;
    };
    // In the twelve-hour form hours 0 and 12 both read as 12, told apart by AM and PM, and the
    // hour gets no leading zero.
    const std::vector<Row> rows = {
        {14, 5, 9, "2:05:09 PM"}, {0, 0, 0, "12:00:00 AM"},    {12, 0, 0, "12:00:00 PM"},
        {9, 30, 0, "9:30:00 AM"}, {23, 59, 59, "11:59:59 PM"}, {11, 59, 59, "11:59:59 AM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(EnglishTimeOfDay(row.hour, row.minute, row.second), row.expected);
    }
    EXPECT_EQ(FormatTimeOfDay(RegionalSettings{}, 14, 5, 9), "2:05:09 PM") << "empty formatter";
}

// The tests run with LC_ALL=C.UTF-8 (tests/CMakeLists.txt).
TEST(RegionalSettings, SystemSettingsFollowTheEnvironmentAndLeaveTheGlobalLocale)
{
    // With a null name setlocale only reports the current locale. The text is copied because a
    // later call may overwrite the returned storage.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    RegionalSettings copy;
    {
        const RegionalSettings settings = SystemRegionalSettings();
        copy = settings;
    }
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    EXPECT_EQ(copy.decimalSeparator, '.');
    EXPECT_EQ(copy.timeSeparator, ':');
    ASSERT_TRUE(copy.formatTimeOfDay);
    // The formatter keeps its own locale alive after the settings it came with are gone.
    EXPECT_EQ(copy.formatTimeOfDay(14, 5, 9), "14:05:09");
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        // Kept apart from the value, so that the destructor can remove a variable that was absent
        // before and not leave it set to empty text.
        m_had = old != nullptr;
        m_old = m_had ? old : "";
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had) {
            ::setenv(m_name, m_old.c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

bool LocaleLoads(const char* name)
{
    locale_t probe = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (probe == static_cast<locale_t>(nullptr)) {
        return false;
    }
    freelocale(probe);
    return true;
}

// The settings of a locale, compiled for this test when the system has none
// installed; none when localedef cannot make it.
std::optional<RegionalSettings> SettingsOf(const std::string& locale, const std::filesystem::path& folder)
{
    std::optional<ScopedEnv> locPath;
    if (!LocaleLoads(locale.c_str())) {
        std::filesystem::create_directories(folder);
        const std::string name = locale.substr(0, locale.find('.'));
        const std::string command =
            "localedef -i " + name + " -f UTF-8 '" + (folder / locale).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            return std::nullopt;
        }
        locPath.emplace("LOCPATH", folder.string());
    }
    const ScopedEnv language("LC_ALL", locale);
#if defined(__SANITIZE_ADDRESS__)
    // glibc's newlocale keeps the search list it builds from LOCPATH for good.
    const bool ownLocale = locPath.has_value();
    if (ownLocale) {
        __lsan_disable();
    }
    RegionalSettings settings = SystemRegionalSettings();
    if (ownLocale) {
        __lsan_enable();
    }
    return settings;
#else
    return SystemRegionalSettings();
#endif
}

// The separators are the locale's; the digits of the time are ASCII whatever
// digits the locale writes (fa_IR), and so is its AM/PM marker (hi_IN): the
// banner is written in an 8-bit code page.
TEST(RegionalSettings, ALocaleGivesItsSeparatorsAndTheTimeInAsciiDigits)
{
    const test::ScratchDir scratch("tavrel-locale");
    const std::filesystem::path& folder = scratch.Path();
    struct Row {
        const char* locale;
        char decimal;
        std::string time; // the start of 14:05:09 as written
    } const rows[] = {
        {"de_DE.UTF-8", ',', "14:05:09"},
        {"fa_IR.UTF-8", '.', "14:05:09"},
        {"hi_IN.UTF-8", '.', "02:05:09 PM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale);
        const std::optional<RegionalSettings> settings = SettingsOf(row.locale, folder);
        if (!settings) {
            std::printf("[ SKIPPED  ] no %s locale, and localedef cannot make one\n", row.locale);
            continue;
        }
        EXPECT_EQ(settings->decimalSeparator, row.decimal);
        EXPECT_EQ(settings->timeSeparator, ':');
        const std::string time = settings->formatTimeOfDay(14, 5, 9);
        EXPECT_EQ(time.substr(0, row.time.size()), row.time) << time;
        EXPECT_TRUE(std::all_of(time.begin(), time.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            << time;
    }
}

} // namespace
} // namespace tavrel
