/*
 * Turns placement rows into comma-separated position text, with integer arithmetic for the
 * numbers. BuildPositionCsv sorts its own copy of the rows and sends each text through CsvQuoted
 * and each number through a writer that first scales it to a whole count of last digits. FixedText
 * then places the point. The sign travels apart from the magnitude, so halves round alike on both
 * sides of zero.
 */
#include "output/csv_file.h"

#include <cstdlib>

namespace tavrel {
namespace {

constexpr std::int64_t kUnitsPerMm = 100000;
constexpr std::int64_t kUnitsPerMil = 2540;

// magnitude / divisor written with `decimals` digits after the point; the caller
// has scaled magnitude so that the quotient's integer is the last digit.
std::string FixedText(bool negative, std::int64_t scaled, int decimals)
{
    std::string digits = std::to_string(scaled);
    // Zeros go in front until one digit stands before the point: 5 with five decimals becomes
    // 000005 and reads 0.00005.
    if (digits.size() <= static_cast<std::size_t>(decimals)) {
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    if (negative && scaled != 0) {
        digits.insert(0, 1, '-');
    }
    return digits;
}

} // namespace

std::string CsvLengthText(std::int32_t units, UnitsOption unitsOption)
{
    // Integer arithmetic throughout: exact, and free of the locale's separator.
    const bool negative = units < 0;
    // Widened to 64 bits before the sign is dropped, because the lowest 32-bit value has no
    // positive counterpart in 32 bits.
    const std::int64_t magnitude = std::llabs(std::int64_t{units});
    if (unitsOption == UnitsOption::Millimetres) {
        return FixedText(negative, magnitude, 5);
    }
    // Mils to 1/10000: magnitude * 10000 / 2540, rounded half away from zero.
    const std::int64_t numerator = magnitude * 10000;
    // Adding half the divisor makes the truncating division round: 100 units give (1000000 + 1270)
    // / 2540 = 394, written 0.0394.
    const std::int64_t scaled = (numerator + kUnitsPerMil / 2) / kUnitsPerMil;
    return FixedText(negative, scaled, 4);
}

std::string CsvRotationText(std::int32_t rotationTenths)
{
    const bool negative = rotationTenths < 0;
    return FixedText(negative, std::llabs(std::int64_t{rotationTenths}) * 1000, 4);
}

std::string CsvAngleText(std::int64_t angleMicro)
{
    const bool negative = angleMicro < 0;
    const std::int64_t magnitude = negative ? -angleMicro : angleMicro;
    // The last digit written is worth 100 millionths: 1234550 gives 1234600 / 100 = 12346, written
    // 1.2346.
    return FixedText(negative, (magnitude + 50) / 100, 4);
}

std::string CsvQuoted(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    for (const char c : text) {
        if (c == '"') {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string BuildPositionCsv(std::vector<CsvRow> rows, UnitsOption unitsOption)
{
    OrderByDesignator(rows);
    std::string file(kCsvHeader);
    file.push_back('\n');
    for (const CsvRow& row : rows) {
        file += CsvQuoted(row.ref);
        file.push_back(',');
        file += CsvQuoted(row.value);
        file.push_back(',');
        file += CsvQuoted(row.package);
        file.push_back(',');
        file += CsvLengthText(row.position.x, unitsOption);
        file.push_back(',');
        file += CsvLengthText(row.position.y, unitsOption);
        file.push_back(',');
        file += row.angleMicro ? CsvAngleText(*row.angleMicro) : CsvRotationText(row.rotationTenths);
        file.push_back(',');
        file += row.bottom ? "bottom" : "top";
        file.push_back('\n');
    }
    return file;
}

} // namespace tavrel
