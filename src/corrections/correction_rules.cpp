/*
 * Turns the text of a rules file into CorrectionRule rows, for our own table and for three foreign
 * ones. SplitRulesArgument takes the dialect from the argument's prefix; ReadRulesText then pulls
 * records one by one from CsvReader, picks the columns by dialect and hands the three number texts
 * to ReadNumbers. That passes each through ShortestDecimal before MicroOf and DoubleOf, which
 * check nothing themselves and rely on that order. The first fault ends the reading with no rows
 * returned, and its message gives the line where the faulty record starts.
 */
#include "corrections/correction_rules.h"

#include "base/exact_decimal.h"
#include "base/text_helpers.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

namespace tavrel {
namespace {

// Used in the messages only. ReadRulesText compares the header with its own list of five names, so
// the two must change together.
constexpr std::string_view kOwnHeader = "match,pattern,rotation,dx,dy";

// One CSV record: fields split on commas, a field in double quotes may hold
// commas, quotes (doubled) and line breaks.
struct CsvRecord {
    std::vector<std::string> fields;
    int line = 0;       // where it starts
    bool empty = false; // an empty line
};

// Splits the text in one forward pass. It holds a view, not a copy, so the text must outlive the
// reader.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : m_text(text)
    {
        // Left in place, the mark would become part of the first field, and the header check for
        // our own file would fail on "match".
        if (m_text.starts_with("\xEF\xBB\xBF")) {
            m_text.remove_prefix(3); // a spreadsheet's byte-order mark
        }
    }

    // False at the end; `error` set for a quote left open.
    bool Next(CsvRecord& record, std::string& error)
    {
        if (m_pos >= m_text.size()) {
            return false;
        }
        record = {};
        // Set before any character is read, so a record whose quoted field spans several lines, or
        // is never closed, is reported at its first line.
        record.line = m_line;
        std::string field;
        bool quoted = false;
        bool any = false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (quoted) {
                if (c == '"') {
                    // A doubled quote stands for one and keeps the field open: """a""" gives "a"
                    // with its quotes.
                    if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                        field.push_back('"');
                        ++m_pos;
                    } else {
                        quoted = false;
                    }
                } else {
                    // Line breaks inside quotes belong to the field but still count, or the line
                    // numbers of later records would be too low.
                    if (c == '\n') {
                        ++m_line;
                    }
                    field.push_back(c);
                }
                continue;
            }
            if (c == '\n' || c == '\r') {
                // CR LF is one line end; taken as two, it would add an empty record and count the
                // line twice.
                if (c == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n') {
                    ++m_pos;
                }
                ++m_line;
                break;
            }
            any = true;
            if (c == ',') {
                record.fields.push_back(std::move(field));
                // A moved-from string has no guaranteed content, and the quote test below needs an
                // empty field.
                field.clear();
            } else if (c == '"' && field.empty()) {
                // A quote opens a quoted field only at the field's start; later in an unquoted
                // field it is an ordinary character, so 5"x stays as it is.
                quoted = true;
            } else {
                field.push_back(c);
            }
        }
        if (quoted) {
            error = "a quoted field is not closed";
            return false;
        }
        // The last field has no comma after it. This also gives every returned record at least one
        // field, which lets callers read fields[0] unchecked.
        record.fields.push_back(std::move(field));
        // A line holding only "" also gives one empty field, but it set `any` and so does not
        // count as an empty line.
        record.empty = !any && record.fields.size() == 1 && record.fields[0].empty();
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
};

// Millionths of a degree from a shortest decimal text, halves away from zero
// past the sixth decimal.
std::int64_t MicroOf(std::string_view text)
{
    const DecimalParts parts = SplitDecimal(text);
    std::int64_t value = 0;
    for (const char c : parts.whole) {
        value = value * 10 + (c - '0');
    }
    value = WithFractionDigits(value, parts.fraction, 6);
    // Rounding the magnitude before the sign is applied takes halves away from zero: -1.2345675
    // becomes 1234567, then 1234568, and returns as -1234568.
    if (parts.fraction.size() > 6 && parts.fraction[6] >= '5') {
        ++value;
    }
    return parts.negative ? -value : value;
}

// The result of from_chars is not checked, and it takes no leading '+'; both are fine for text
// from ShortestDecimal, which drops the plus and lets only digits and one point through.
double DoubleOf(std::string_view text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Angles and offsets beyond these are no correction but a typing error, and
// would leave the coordinate range.
constexpr std::size_t kMaxWholeDigits = 7;

bool ReadNumbers(std::string_view rotation, std::string_view dx, std::string_view dy, CorrectionRule& rule,
                 std::string& fault)
{
    // The two arrays run in step: entry i of `fields` is read into entry i of `texts`.
    const std::pair<std::string_view, const char*> fields[] = {{rotation, "rotation"}, {dx, "dx"}, {dy, "dy"}};
    std::string* texts[] = {&rule.rotationText, &rule.dxText, &rule.dyText};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<std::string> shortest = ShortestDecimal(fields[i].first);
        // Without a point, find gives npos and min falls back to the length. "-12.5" has its point
        // at 3, less 1 for the sign, so 2 whole digits. Leading zeros are already gone and do not
        // count.
        const std::size_t wholeDigits =
            shortest ? std::min(shortest->find('.'), shortest->size()) - (shortest->starts_with('-') ? 1 : 0) : 0;
        if (!shortest || wholeDigits > kMaxWholeDigits) {
            fault = std::string(fields[i].second) + " \"" + std::string(fields[i].first) + "\" is not a number";
            return false;
        }
        *texts[i] = *shortest;
    }
    // Reached only when all three texts have passed; the digit limit keeps the scaled rotation far
    // inside 64 bits.
    rule.rotationMicro = MicroOf(rule.rotationText);
    rule.dx = DoubleOf(rule.dxText);
    rule.dy = DoubleOf(rule.dyText);
    return true;
}

// A missing trailing column reads as empty text, which ShortestDecimal turns into "0".
std::string_view Field(const std::vector<std::string>& fields, std::size_t i)
{
    return i < fields.size() ? std::string_view(fields[i]) : std::string_view();
}

} // namespace

RulesDialect SplitRulesArgument(std::string_view argument, std::string& name)
{
    static constexpr std::pair<std::string_view, RulesDialect> kPrefixes[] = {
        {"jlckicadtools:", RulesDialect::JlcKicadTools},
        {"fabrication-toolkit:", RulesDialect::FabricationToolkit},
        {"kikit:", RulesDialect::Kikit},
    };
    // Only these exact prefixes are cut off, so a path with a colon of its own, such as C:/a.csv,
    // stays whole and is our own file.
    for (const auto& [prefix, dialect] : kPrefixes) {
        if (argument.starts_with(prefix)) {
            name = std::string(argument.substr(prefix.size()));
            return dialect;
        }
    }
    name = std::string(argument);
    return RulesDialect::Own;
}

std::optional<std::string> ShortestDecimal(std::string_view text)
{
    std::string_view rest = text;
    bool negative = false;
    if (rest.starts_with('+') || rest.starts_with('-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    } else if (rest.empty()) {
        return std::string("0");
    }
    const std::size_t point = rest.find('.');
    std::string_view whole = rest.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !IsAllAsciiDigits(whole)) ||
        (!fraction.empty() && !IsAllAsciiDigits(fraction))) {
        return std::nullopt;
    }
    // One digit is kept, so "007.50" becomes "7.5" and "000" becomes "0".
    while (whole.size() > 1 && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    std::string shortest(whole.empty() ? "0" : whole);
    if (!fraction.empty()) {
        shortest += '.';
        shortest += fraction;
    }
    // Zero carries no sign, so "-0.00" and "0" give the same text.
    if (negative && shortest != "0") {
        shortest.insert(0, 1, '-');
    }
    return shortest;
}

std::optional<RulesFileRows> ReadRulesText(std::string_view text, std::string name, RulesDialect dialect,
                                           std::size_t fileIndex, std::string& error)
{
    RulesFileRows rows;
    rows.name = std::move(name);
    rows.dialect = dialect;
    CsvReader reader(text);
    CsvRecord record;
    bool first = true;
    std::string fault;
    const auto refuse = [&](int line, const std::string& what) {
        error = rows.name + ":" + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    while (reader.Next(record, fault)) {
        // The first record takes the header's place whatever it holds, so for our own file even a
        // blank first line is refused.
        const bool header = first;
        first = false;
        const std::vector<std::string>& f = record.fields;
        if (header && dialect == RulesDialect::Own) {
            if (f != std::vector<std::string>{"match", "pattern", "rotation", "dx", "dy"}) {
                return refuse(record.line, "the first line must be \"" + std::string(kOwnHeader) + "\"");
            }
            continue;
        }
        if (record.empty) {
            continue;
        }
        CorrectionRule rule;
        rule.file = fileIndex;
        rule.line = record.line;
        // Views into `record`, whose fields the next call of Next replaces; ReadNumbers copies
        // what the rule keeps before that.
        std::string_view rotation, dx, dy;
        switch (dialect) {
        case RulesDialect::Own: {
            if (f.size() != 5) {
                return refuse(record.line, "5 fields expected, " + std::to_string(f.size()) + " found");
            }
            static constexpr std::pair<std::string_view, RuleKind> kKinds[] = {
                {"designator", RuleKind::Designator}, {"value", RuleKind::Value}, {"footprint", RuleKind::Footprint}};
            bool known = false;
            for (const auto& [word, kind] : kKinds) {
                if (f[0] == word) {
                    rule.kind = kind;
                    known = true;
                }
            }
            if (!known) {
                return refuse(record.line, "unknown match \"" + f[0] + "\" (designator, value or footprint expected)");
            }
            rule.pattern = f[1];
            rotation = f[2];
            dx = f[3];
            dy = f[4];
            break;
        }
        // Rotation comes second here and the offsets may be left out. The rule's kind keeps its
        // default, Footprint.
        case RulesDialect::JlcKicadTools:
        case RulesDialect::FabricationToolkit:
            // The same columns; one table's first line may be a row, the other's never is.
            if (header && (dialect == RulesDialect::FabricationToolkit || f[0] == "Footprint pattern")) {
                continue;
            }
            if (f.size() < 2 || f.size() > 4) {
                return refuse(record.line, "2 to 4 fields expected, " + std::to_string(f.size()) + " found");
            }
            rule.pattern = f[0];
            rotation = f[1];
            dx = Field(f, 2);
            dy = Field(f, 3);
            rule.boardFrame = dialect == RulesDialect::JlcKicadTools;
            break;
        case RulesDialect::Kikit:
            // The first line is a header when any of its number columns is not a number. Missing
            // columns read as "0", so a first line that is too short is not skipped but refused by
            // the field count below.
            if (header &&
                (!ShortestDecimal(Field(f, 2)) || !ShortestDecimal(Field(f, 3)) || !ShortestDecimal(Field(f, 4)))) {
                continue;
            }
            if (f.size() != 5) {
                return refuse(record.line, "5 fields expected, " + std::to_string(f.size()) + " found");
            }
            // The second column is not read, and the offsets come before the rotation, unlike in
            // the other tables.
            rule.pattern = f[0];
            dx = f[2];
            dy = f[3];
            rotation = f[4];
            break;
        }
        if (!ReadNumbers(rotation, dx, dy, rule, fault)) {
            return refuse(record.line, fault);
        }
        if (dialect == RulesDialect::Kikit) {
            // Only the number is turned: a dy of "1.5" gives -1.5, while dyText keeps "1.5" as the
            // table has it.
            rule.dy = -rule.dy; // its y points down, as the footprint editor shows it
        }
        rows.rules.push_back(std::move(rule));
    }
    // Next returns false both at the end and on an open quote; only `fault` tells them apart.
    // ReadNumbers also writes it, but that path has already returned.
    if (!fault.empty()) {
        return refuse(record.line, fault); // a quote left open
    }
    // No record was read at all. Our own file needs its header even then; a foreign table just
    // gives no rules.
    if (first && dialect == RulesDialect::Own) {
        return refuse(1, "the first line must be \"" + std::string(kOwnHeader) + "\"");
    }
    return rows;
}

} // namespace tavrel
