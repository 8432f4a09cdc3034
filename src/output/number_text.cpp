#include "output/number_text.h"

#include "base/text_helpers.h"

namespace tavrel {
namespace {

struct DecimalText {
    bool negative = false;
    std::string digits;      // integer and fraction digits, without the separator
    std::size_t pointAt = 0; // how many of them stand before the separator
};

std::optional<DecimalText> ReadDecimal(std::string_view text, char separator)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);

    DecimalText number;
    std::size_t i = 0;
    if (text[i] == '-' || text[i] == '+') {
        number.negative = text[i] == '-';
        ++i;
    }
    while (i < text.size() && IsAsciiDigit(text[i])) {
        number.digits.push_back(text[i++]);
    }
    number.pointAt = number.digits.size();
    if (i < text.size() && text[i] == separator) {
        ++i;
        while (i < text.size() && IsAsciiDigit(text[i])) {
            number.digits.push_back(text[i++]);
        }
    }
    if (i != text.size() || number.digits.empty()) {
        return std::nullopt;
    }
    return number;
}

bool IsZero(const DecimalText& number) { return number.digits.find_first_not_of('0') == std::string::npos; }

// Keeps at most `significant` digits from the first non-zero one, rounding an
// exact half away from zero (the caller holds the sign apart).
void RoundToSignificant(DecimalText& number, std::size_t significant)
{
    const std::size_t lead = number.digits.find_first_not_of('0');
    if (lead == std::string::npos || number.digits.size() - lead <= significant) {
        return;
    }
    const std::size_t keep = lead + significant;
    const bool up = number.digits[keep] >= '5';
    // Digits past the kept ones become zeros in the integer part and go away in the fraction.
    for (std::size_t k = keep; k < number.digits.size(); ++k) {
        number.digits[k] = '0';
    }
    if (up) {
        std::size_t k = keep;
        while (k > 0) {
            --k;
            if (number.digits[k] == '9') {
                number.digits[k] = '0';
            } else {
                ++number.digits[k];
                break;
            }
        }
        if (k == 0 && number.digits[0] == '0') {
            number.digits.insert(number.digits.begin(), '1');
            ++number.pointAt;
        }
    }
}

} // namespace

std::optional<std::string> NegatedGeneralNumber(std::string_view text, char decimalSeparator)
{
    std::optional<DecimalText> read = ReadDecimal(text, decimalSeparator);
    if (!read) {
        return std::nullopt;
    }
    DecimalText number = *read;
    if (IsZero(number)) {
        return std::string("0");
    }
    RoundToSignificant(number, 15);

    const std::string_view all = number.digits;
    std::string_view whole = all.substr(0, number.pointAt);
    std::string_view fraction = all.substr(number.pointAt);
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string_view::npos ? std::string_view("0") : whole.substr(firstNonZero);
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);

    std::string out;
    if (!number.negative) { // negated
        out.push_back('-');
    }
    out += whole;
    if (!fraction.empty()) {
        out.push_back(decimalSeparator);
        out += fraction;
    }
    return out;
}

bool ReadsAsTrue(std::string_view text, char decimalSeparator)
{
    // The flags the run itself writes, asked for every row: answered at once.
    if (text == "-1") {
        return true;
    }
    if (text == "0") {
        return false;
    }
    const std::optional<DecimalText> number = ReadDecimal(text, decimalSeparator);
    return number && !IsZero(*number);
}

} // namespace tavrel
