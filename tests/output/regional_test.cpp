#include "output/regional.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <clocale>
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

TEST(RegionalSettings, ACommaLocaleGivesAComma)
{
    // A German locale, compiled for this test when the system has none installed.
    const test::ScratchDir scratch("tavrel-locale");
    const std::filesystem::path& folder = scratch.Path();
    std::optional<ScopedEnv> locPath;
    if (!LocaleLoads("de_DE.UTF-8")) {
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            GTEST_SKIP() << "no de_DE.UTF-8 locale, and localedef cannot make one";
        }
        locPath.emplace("LOCPATH", folder.string());
    }
    RegionalSettings settings;
    {
        const ScopedEnv language("LC_ALL", "de_DE.UTF-8");
#if defined(__SANITIZE_ADDRESS__)
        // glibc's newlocale keeps the search list it builds from LOCPATH for good.
        const bool ownLocale = locPath.has_value();
        if (ownLocale) {
            __lsan_disable();
        }
        settings = SystemRegionalSettings();
        if (ownLocale) {
            __lsan_enable();
        }
#else
        settings = SystemRegionalSettings();
#endif
    }
    EXPECT_EQ(settings.decimalSeparator, ',');
    EXPECT_EQ(settings.timeSeparator, ':');
    EXPECT_EQ(settings.formatTimeOfDay(14, 5, 9), "14:05:09");
    locPath.reset();
}

} // namespace
} // namespace tavrel
