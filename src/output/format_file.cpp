/*
 * Turns the text of a format file, lines of 'key = value', into format descriptions. The text is
 * cut into lines; a 'format' line closes the description being built and opens the next, and the
 * other keys change the open one. A description may start as a copy of a known format or of one
 * completed earlier in the same text, so the order of lines matters. Small parsers turn values
 * into words, numbers, angle rules and named choices, and their failures travel up to the reader,
 * which adds the file name and line. The first fault ends the reading and discards the formats
 * already read.
 */
#include "output/format_file.h"

#include "base/text_helpers.h"
#include "base/whole_file.h"

#include <optional>

namespace tavrel {
namespace {

// A carriage return is not a blank here: Trimmed strips it from the ends of a text, but inside a
// value it does not separate words.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the same characters, so it lives no longer than the text it was given. Lines
// are cut at '\n' alone; taking '\r' off the ends is what makes CRLF files read like LF ones.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// One word of a value: a quoted text (\" \\ \t inside) or a run of non-blanks.
// Takes it off the front of `rest`; nullopt (with `fault`) when a quote is not closed.
std::optional<std::string> TakeWord(std::string_view& rest, std::string& fault)
{
    // With nothing left, the result is an empty word, not nullopt. A caller that needs a word must
    // check `rest` or the result for emptiness itself.
    rest = Trimmed(rest);
    std::string word;
    if (!rest.empty() && rest.front() == '"') {
        std::size_t i = 1;
        for (; i < rest.size() && rest[i] != '"'; ++i) {
            // A backslash takes the next character with it, so \" does not end the text; after it,
            // 't' gives a TAB and any other character stands for itself. A backslash as the very
            // last character is kept, and the text then counts as not closed.
            if (rest[i] == '\\' && i + 1 < rest.size()) {
                const char next = rest[++i];
                word.push_back(next == 't' ? '\t' : next);
            } else {
                word.push_back(rest[i]);
            }
        }
        if (i >= rest.size()) {
            fault = "a quoted text is not closed";
            return std::nullopt;
        }
        // Takes off the closing quote too. No blank is required after it, so "a"b yields the word
        // a and leaves b in `rest`.
        rest.remove_prefix(i + 1);
        return word;
    }
    // A quote counts only at the start of a word: inside an unquoted run, quotes and backslashes
    // are ordinary characters.
    std::size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) {
        ++end;
    }
    word = std::string(rest.substr(0, end));
    rest.remove_prefix(end);
    return word;
}

// The whole value as one text: quoted, or as it stands (trimmed).
std::optional<std::string> WholeText(std::string_view value, std::string& fault)
{
    value = Trimmed(value);
    // Unquoted values keep inner blanks and backslashes as typed: \t is a TAB only between quotes.
    // Leading or trailing blanks also need the quotes, since trimming removes them otherwise.
    if (value.empty() || value.front() != '"') {
        return std::string(value);
    }
    std::string_view rest = value;
    auto word = TakeWord(rest, fault);
    // One closed quoted text must be the whole value. Without this check, whatever follows the
    // closing quote would be dropped unnoticed.
    if (word && !Trimmed(rest).empty()) {
        fault = "text after the closing quote";
        return std::nullopt;
    }
    return word;
}

// Reads 0 to `most`, inclusive, with no sign. A leading zero is accepted: "06" is 6.
std::optional<int> SmallNumber(std::string_view text, int most)
{
    // Two digits at most keep std::stoi well inside the range of int, so it cannot throw for a
    // large number.
    if (!IsAllAsciiDigits(text) || text.size() > 2) {
        return std::nullopt;
    }
    const int n = std::stoi(std::string(text));
    return n <= most ? std::optional<int>(n) : std::nullopt;
}

// "a", "-a", "180 - a", "a - 90", "90-a", "a+45.5": the written angle from the
// part's angle a, as a sign and an offset in tenths.
std::optional<AngleRule> ReadAngleRule(std::string_view text)
{
    // Blanks are dropped first, so '180 - a' and '180-a' read alike. The loop then takes one
    // signed term per turn: '180-a' adds 1800 to the offset, then sets sign to -1, which means 180
    // degrees minus the angle.
    std::string compact;
    for (const char c : text) {
        if (!IsBlank(c)) {
            compact.push_back(c);
        }
    }
    AngleRule rule;
    int angles = 0;
    std::size_t i = 0;
    bool first = true;
    while (i < compact.size()) {
        int sign = 1;
        if (compact[i] == '+' || compact[i] == '-') {
            sign = compact[i] == '-' ? -1 : 1;
            // Only the first term may come without a sign; this is what refuses 'a90' or '2a'.
            ++i;
        } else if (!first) {
            return std::nullopt;
        }
        first = false;
        // The letter sets the sign of the angle and is counted, not added up: the total is checked
        // after the loop.
        if (i < compact.size() && compact[i] == 'a') {
            rule.sign = sign;
            ++angles;
            ++i;
            continue;
        }
        std::int32_t whole = 0;
        std::size_t digits = 0;
        // Six digits at most: 999999 becomes 9999990 tenths, which fits 32 bits. A seventh digit
        // stays unread and is refused below.
        while (i < compact.size() && IsAsciiDigit(compact[i]) && digits < 6) {
            whole = whole * 10 + (compact[i] - '0');
            ++i;
            ++digits;
        }
        // Catches a sign with nothing usable after it, as in 'a-' or 'a--90', and any character
        // that begins no term.
        if (digits == 0) {
            return std::nullopt;
        }
        std::int32_t tenths = whole * 10;
        if (i < compact.size() && compact[i] == '.') {
            ++i;
            if (i >= compact.size() || !IsAsciiDigit(compact[i])) {
                return std::nullopt;
            }
            // Exactly one decimal is taken, so 45.5 becomes 450 + 5 = 455 tenths.
            tenths += compact[i] - '0';
            ++i;
        }
        if (i < compact.size() && IsAsciiDigit(compact[i])) {
            return std::nullopt; // finer than a tenth of a degree, or too large
        }
        // Constants add up: '90+a+90' gives an offset of 1800 tenths. The sum is not brought into
        // a range here.
        rule.offsetTenths += sign * tenths;
    }
    // The angle must occur exactly once. A constant alone, an empty value and 'a+a' are refused,
    // because AngleRule holds one sign and one offset.
    if (angles != 1) {
        return std::nullopt;
    }
    return rule;
}

// Matches whole words, case included. RowField::Fixed has no word here, since a fixed column is
// recognised by its opening quote in Column.
std::optional<RowField> ReadField(std::string_view word)
{
    static constexpr std::pair<std::string_view, RowField> kFields[] = {
        {"ref", RowField::Ref},   {"value", RowField::Value}, {"package", RowField::Package},
        {"x", RowField::X},       {"y", RowField::Y},         {"rotation", RowField::Rotation},
        {"side", RowField::Side}, {"mount", RowField::Mount}, {"skip", RowField::Skip},
    };
    for (const auto& [name, field] : kFields) {
        if (word == name) {
            return field;
        }
    }
    return std::nullopt;
}

// N is deduced from the table, so adding a row to a table needs no other change. A word matches
// only in full and in the same case.
template <typename T, std::size_t N>
std::optional<T> Choice(std::string_view word, const std::pair<std::string_view, T> (&choices)[N])
{
    for (const auto& [name, value] : choices) {
        if (word == name) {
            return value;
        }
    }
    return std::nullopt;
}

// Sets target to the choice that value names, or says which ones there are:
// "invalid value 'km' for units (mm, mil or run)".
template <typename T, std::size_t N>
bool Choose(T& target, std::string_view value, const std::pair<std::string_view, T> (&choices)[N], std::string_view key,
            std::string& fault)
{
    // On a failure `target` keeps its earlier value and `fault` is filled in.
    if (const auto chosen = Choice(value, choices)) {
        target = *chosen;
        return true;
    }
    std::string names;
    for (std::size_t i = 0; i < N; ++i) {
        // The last name gets " or " and those between get ", ", so a table of two reads 'one or
        // per-side'.
        names += i == 0 ? "" : i + 1 == N ? " or " : ", ";
        names += choices[i].first;
    }
    fault = "invalid value '" + std::string(value) + "' for " + std::string(key) + " (" + names + ")";
    return false;
}

// The name also goes into the default file suffix, so the permitted characters leave out blanks,
// quotes and path separators.
bool IsFormatName(std::string_view name)
{
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '-' && c != '_' && c != '.') {
            return false;
        }
    }
    return true;
}

// Holds the state of one reading. The file name and the known formats are kept as views, so both
// must outlive the Reader.
class Reader {
public:
    Reader(std::string_view fileName, std::span<const FormatDescription> known) : m_fileName(fileName), m_known(known)
    {
    }

    FormatFileRead Read(std::string_view text)
    {
        // Editors on Windows begin a UTF-8 file with a byte-order mark.
        if (text.starts_with("\xEF\xBB\xBF")) {
            // Left in place, the mark would belong to the first line, and a 'format' key there
            // would not be recognised.
            text.remove_prefix(3);
        }
        std::size_t start = 0;
        int line = 0;
        // A failed line stops the loop, so the error stays that of the first bad line. Comments
        // and blank lines are counted too, which keeps the reported number equal to the line in
        // the file.
        while (start <= text.size() && m_result.error.empty()) {
            const std::size_t end = text.find('\n', start);
            const std::string_view raw =
                text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            ++line;
            Line(Trimmed(raw), line);
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
        // The last format has no following 'format' line to close it. Finish is skipped after a
        // fault because it could replace that error with a later one.
        if (m_result.error.empty()) {
            Finish();
        }
        if (!m_result.error.empty()) {
            // All or nothing: a caller never gets the good formats of a file that failed further
            // down.
            m_result.formats.clear();
        }
        // A member is not moved from by a plain return, hence std::move. It empties the Reader's
        // result, so a Reader serves for one Read.
        return std::move(m_result);
    }

private:
    // The outcome reads like 'my.txt:7: unknown key ...'. A non-empty error is also the signal on
    // which Read and Line stop.
    void Fail(int line, std::string fault)
    {
        m_result.error = std::string(m_fileName) + ":" + std::to_string(line) + ": " + fault;
    }

    // A format is complete when the next one begins or the file ends.
    void Finish(bool fileEnds = true)
    {
        // Nothing is open before the first 'format' line. That is normal when that line itself
        // calls this, and a fault only at the end of the text.
        if (!m_current) {
            if (fileEnds && m_result.formats.empty()) {
                Fail(m_formatLine, "no format described (a format begins with 'format = NAME')");
            }
            return;
        }
        // Columns are required only of the Columns writer. No key sets the writer, so a format has
        // another one only by way of 'based-on'.
        if (m_current->writer == SectionsWriter::Columns && m_current->columns.empty()) {
            Fail(m_formatLine, "format '" + m_current->name + "' has no columns");
            return;
        }
        // Checked once the format is whole: either key may come first, and the
        // default ';' meets 'separator = semicolon'.
        const FormatDescription& f = *m_current;
        // A separator of several characters cannot equal the single replacement character, so only
        // one-character separators are compared.
        if (f.text == TextRule::Replace && f.separator.size() == 1 && f.replacement == f.separator[0]) {
            Fail(m_formatLine, "format '" + f.name + "': its replacement '" + std::string(1, f.replacement) +
                                   "' is its separator, which would split a row where a text holds it (give "
                                   "another 'replacement')");
            return;
        }
        m_result.formats.push_back(std::move(*m_current));
        // Moving the value out leaves the optional engaged; the reset is what marks that no format
        // is open.
        m_current.reset();
    }

    // Looks at the completed formats of this text before those handed in. The open format is in
    // neither list, so it cannot be based on itself. The pointer may dangle once another format is
    // added to the results, so use it at once.
    const FormatDescription* Known(std::string_view name) const
    {
        if (const FormatDescription* found = FindFormat(m_result.formats, name)) {
            return found;
        }
        return FindFormat(m_known, name);
    }

    void Line(std::string_view line, int number)
    {
        // '#' begins a comment only at the start of a line; further on it belongs to the value.
        if (line.empty() || line.front() == '#') {
            return;
        }
        // The first '=' divides the line, so a value may hold more of them, as in 'preamble =
        // a=b'.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            Fail(number, "expected 'key = value'");
            return;
        }
        const std::string key(Trimmed(line.substr(0, equals)));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        if (key == "format") {
            // Must come before the name check: it moves the previous format into the results,
            // where Known finds it, so repeating the name just used is refused.
            Finish(false);
            if (!m_result.error.empty()) {
                return;
            }
            // The value is checked as typed, without taking quotes off, so a quoted name is
            // refused.
            if (!IsFormatName(value)) {
                Fail(number, "'" + std::string(value) + "' is no format name (letters, digits, '-', '_', '.')");
                return;
            }
            if (Known(value)) {
                Fail(number, "a format named '" + std::string(value) + "' is already there");
                return;
            }
            m_current.emplace();
            // These defaults hold until 'description' or 'file' replaces them: a format named
            // 'abc' gets the suffix '-abc.txt'.
            m_current->name = std::string(value);
            m_current->description = m_current->name;
            m_current->fileSuffix = "-" + m_current->name + ".txt";
            m_formatLine = number;
            m_basedOnAllowed = true;
            m_basedColumns = true;
            return;
        }
        if (!m_current) {
            Fail(number, "'" + key + "' before the first 'format = NAME' line");
            return;
        }
        std::string fault;
        if (!Apply(key, value, fault)) {
            Fail(number, fault);
        }
        // Any key that gets this far ends the chance to use 'based-on', itself included, so a
        // second one is refused. Comments and blank lines return earlier and do not count.
        m_basedOnAllowed = false;
    }

    // Applies one key to the open format, which the caller guarantees exists. False means that
    // `fault` says why; the caller adds the place.
    bool Apply(const std::string& key, std::string_view value, std::string& fault)
    {
        FormatDescription& f = *m_current;
        const auto text = [&]() { return WholeText(value, fault); };
        // Returns false so that a branch can fail with a single `return bad(...)`.
        const auto bad = [&](std::string_view expected) {
            fault = "invalid value '" + std::string(value) + "' for " + key + " (" + std::string(expected) + ")";
            return false;
        };
        // Reads both words before storing either, so a faulty pair changes nothing. A word with
        // blanks needs quotes: '"Top side" Bottom' is two words.
        const auto words = [&](std::string& first, std::string& second) {
            std::string_view rest = value;
            auto a = TakeWord(rest, fault);
            if (a && Trimmed(rest).empty()) {
                return bad("two words"); // an empty second word would leave a side unnamed
            }
            auto b = a ? TakeWord(rest, fault) : std::nullopt;
            if (!a || !b) {
                return false;
            }
            if (!Trimmed(rest).empty()) {
                return bad("two words");
            }
            first = *a;
            second = *b;
            return true;
        };

        // The order rule exists because the copy below replaces the whole description and would
        // wipe out keys already applied.
        if (key == "based-on") {
            const FormatDescription* base = Known(value);
            if (!base) {
                fault = "no format named '" + std::string(value) + "' to base on";
                return false;
            }
            if (!m_basedOnAllowed) {
                fault = "'based-on' must come right after the 'format' line";
                return false;
            }
            // The format's own name and file suffix survive the copy. The description text does
            // not: it is the base's until a 'description' line sets another.
            const std::string name = f.name;
            const std::string suffix = f.fileSuffix;
            f = *base;
            f.name = name;
            f.fileSuffix = suffix;
            return true;
        }
        if (key == "description" || key == "file" || key == "length-suffix") {
            auto t = text();
            if (!t) {
                return false;
            }
            (key == "description" ? f.description : key == "file" ? f.fileSuffix : f.lengthSuffix) = *t;
            return true;
        }
        // Each line with one of these keys adds one text line, in file order. Lines copied from a
        // base stay, and the new ones follow them.
        if (key == "preamble" || key == "after-header" || key == "footer") {
            auto t = text();
            if (!t) {
                return false;
            }
            (key == "preamble" ? f.preamble : key == "after-header" ? f.afterHeader : f.footer).push_back(*t);
            return true;
        }
        // The named words come first, so a bare 'comma' means ','. Another text, even of several
        // characters, is taken as it is.
        if (key == "separator") {
            static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
                {"comma", ","}, {"semicolon", ";"}, {"tab", "\t"}, {"space", " "}};
            if (const auto named = Choice(value, kNamed)) {
                f.separator = std::string(*named);
                return true;
            }
            auto t = text();
            // A missing text has already set its fault in WholeText; only an empty one needs the
            // message from `bad`.
            if (!t || t->empty()) {
                return t ? bad("comma, semicolon, tab, space or a quoted text") : false;
            }
            f.separator = *t;
            return true;
        }
        if (key == "layout") {
            static constexpr std::pair<std::string_view, bool> kLayouts[] = {{"delimited", false}, {"aligned", true}};
            return Choose(f.aligned, value, kLayouts, key, fault);
        }
        if (key == "text") {
            static constexpr std::pair<std::string_view, TextRule> kRules[] = {
                {"quote", TextRule::QuoteWhenNeeded},
                {"quote-texts", TextRule::QuoteDesignTexts},
                {"replace", TextRule::Replace},
                {"underscore", TextRule::Underscore}};
            return Choose(f.text, value, kRules, key, fault);
        }
        if (key == "replacement") {
            auto t = text();
            // The size is in bytes, so a character outside ASCII, two bytes or more in UTF-8, is
            // refused. A space must be given in quotes, since trimming would leave nothing.
            if (!t || t->size() != 1) {
                return t ? bad("one ASCII character") : false;
            }
            f.replacement = (*t)[0];
            return true;
        }
        if (key == "encoding") {
            static constexpr std::pair<std::string_view, TextEncoding> kEncodings[] = {
                {"utf-8", TextEncoding::Utf8}, {"utf-8-bom", TextEncoding::Utf8Bom}, {"ascii", TextEncoding::Ascii}};
            return Choose(f.encoding, value, kEncodings, key, fault);
        }
        if (key == "line-end") {
            static constexpr std::pair<std::string_view, std::string_view> kEnds[] = {{"crlf", "\r\n"}, {"lf", "\n"}};
            // Choose does not fit here: the table holds string views while the target is a
            // std::string, so the type it deduces would conflict.
            const auto end = Choice(value, kEnds);
            if (!end) {
                return bad("crlf or lf");
            }
            f.lineEnd = std::string(*end);
            return true;
        }
        if (key == "units") {
            static constexpr std::pair<std::string_view, LengthUnit> kUnits[] = {
                {"mm", LengthUnit::Millimetres}, {"mil", LengthUnit::Mils}, {"run", LengthUnit::RunUnits}};
            return Choose(f.units, value, kUnits, key, fault);
        }
        if (key == "decimals" || key == "angle-decimals") {
            // The same limit serves lengths and angles; 0 is valid and asks for no decimals.
            const auto n = SmallNumber(value, 6);
            if (!n) {
                return bad("0 to 6");
            }
            (key == "decimals" ? f.lengthDecimals : f.angleDecimals) = *n;
            return true;
        }
        if (key == "angle-range") {
            static constexpr std::pair<std::string_view, AngleRange> kRanges[] = {
                {"0..360", AngleRange::From0To360},
                {"-180..180", AngleRange::Minus180To180},
                {"as-is", AngleRange::AsRecorded}};
            return Choose(f.range, value, kRanges, key, fault);
        }
        if (key == "top-angle" || key == "bottom-angle") {
            const auto rule = ReadAngleRule(value);
            if (!rule) {
                return bad("the angle a, its negation -a, plus or minus degrees: '180 - a'");
            }
            (key == "top-angle" ? f.topAngle : f.bottomAngle) = *rule;
            return true;
        }
        if (key == "origin") {
            static constexpr std::pair<std::string_view, FormatOrigin> kOrigins[] = {
                {"run", FormatOrigin::RunFrame}, {"lower-left", FormatOrigin::BoardLowerLeft}};
            return Choose(f.origin, value, kOrigins, key, fault);
        }
        if (key == "bottom-x") {
            static constexpr std::pair<std::string_view, BottomX> kRules[] = {
                {"kept", BottomX::Kept}, {"negated", BottomX::Negated}, {"mirrored", BottomX::Mirrored}};
            return Choose(f.bottomX, value, kRules, key, fault);
        }
        if (key == "side-words") {
            return words(f.topWord, f.bottomWord);
        }
        if (key == "mount-words") {
            return words(f.smtWord, f.throughWord);
        }
        if (key == "skip-words") {
            return words(f.keptWord, f.skippedWord);
        }
        if (key == "parts") {
            static constexpr std::pair<std::string_view, bool> kParts[] = {{"all", false}, {"smt", true}};
            return Choose(f.smtOnly, value, kParts, key, fault);
        }
        if (key == "files") {
            static constexpr std::pair<std::string_view, bool> kFiles[] = {{"one", false}, {"per-side", true}};
            return Choose(f.perSide, value, kFiles, key, fault);
        }
        if (key == "header") {
            static constexpr std::pair<std::string_view, bool> kHeader[] = {{"yes", true}, {"no", false}};
            return Choose(f.header, value, kHeader, key, fault);
        }
        if (key == "column") {
            return Column(value, fault);
        }
        // Reached when no key above matched, so a misspelt key fails the file instead of being
        // ignored.
        fault = "unknown key '" + key + "'";
        return false;
    }

    // column = FIELD[/WIDTH] HEADER, FIELD a row field or a quoted fixed text.
    bool Column(std::string_view value, std::string& fault)
    {
        FormatDescription& f = *m_current;
        // The flag is also set for a format without a base, where clearing the empty list does
        // nothing. After the first 'column' line, later ones append.
        if (m_basedColumns) {
            // A based-on format's columns give way to the first own one.
            f.columns.clear();
            m_basedColumns = false;
        }
        std::string_view rest = Trimmed(value);
        FormatColumn column;
        // Has to be noted before TakeWord, which removes the quotes: afterwards the fixed text "x"
        // could not be told from the field x.
        const bool fixed = !rest.empty() && rest.front() == '"';
        auto word = TakeWord(rest, fault);
        if (!word) {
            return false;
        }
        std::string name = *word;
        if (!fixed) {
            // For 'x/8 Pos X' the word is 'x/8': the width becomes 8, the name is cut to 'x', and
            // 'Pos X' is left for the header. In a quoted fixed text a slash is just a character.
            const std::size_t slash = name.find('/');
            if (slash != std::string::npos) {
                const auto width = SmallNumber(std::string_view(name).substr(slash + 1), 99);
                if (!width) {
                    fault = "invalid column width in '" + name + "' (0 to 99)";
                    return false;
                }
                column.width = *width;
                name.resize(slash);
            }
            const auto field = ReadField(name);
            if (!field) {
                fault = "unknown field '" + name +
                        "' (ref, value, package, x, y, rotation, side, mount, skip, or a quoted text)";
                return false;
            }
            column.field = *field;
            // Numeric fields are aligned right, the others left; no key changes this.
            column.rightAligned = *field == RowField::X || *field == RowField::Y || *field == RowField::Rotation;
        } else {
            // The field itself needs no setting, since a new FormatColumn starts as Fixed.
            column.fixed = name;
        }
        // All that remains is the header, so it may hold blanks without quotes. It may also be
        // empty.
        auto header = WholeText(rest, fault);
        if (!header) {
            return false;
        }
        column.header = *header;
        f.columns.push_back(std::move(column));
        return true;
    }

    std::string_view m_fileName;
    std::span<const FormatDescription> m_known;
    FormatFileRead m_result;
    // The format being built; it joins the results only when Finish accepts it.
    std::optional<FormatDescription> m_current;
    // Line of the open format's 'format' key, where faults found in Finish are reported. The
    // initial 1 serves a text that describes no format.
    int m_formatLine = 1;
    bool m_basedOnAllowed = false;
    // True until the open format gets its first own column; while true, the columns present can
    // only come from a base.
    bool m_basedColumns = true;
};

} // namespace

// `fileName` is used only in error messages; nothing is opened here. Names in `known` can be used
// as a base but not defined again.
FormatFileRead ParseFormatFile(std::string_view text, std::string_view fileName,
                               std::span<const FormatDescription> known)
{
    return Reader(fileName, known).Read(text);
}

// A file that cannot be read gives an error without a line number and no formats; after a
// successful read, faults carry the path and the line.
FormatFileRead ReadFormatFile(const std::string& path, std::span<const FormatDescription> known)
{
    std::string why;
    const std::optional<std::string> bytes = ReadWholeFile(path, why); // UTF-8, as every path here
    if (!bytes) {
        FormatFileRead failed;
        failed.error = path + ": cannot read the format file" + (why.empty() ? "" : ": " + why);
        return failed;
    }
    return ParseFormatFile(*bytes, path, known);
}

// Exact, case-sensitive match; the first one wins. The pointer refers to an element of `formats`,
// so it is valid only as long as that storage, and is null when no name matches.
const FormatDescription* FindFormat(std::span<const FormatDescription> formats, std::string_view name)
{
    for (const FormatDescription& format : formats) {
        if (format.name == name) {
            return &format;
        }
    }
    return nullptr;
}

} // namespace tavrel
