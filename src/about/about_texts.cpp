/*
 * Joins version fields into the dialog's display texts and builds the mail link. The display texts
 * stay unencoded; only MailtoUrl passes its parts through PercentEncode, each with its own set of
 * characters to keep.
 */
#include "about/about_texts.h"

namespace tavrel {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Every byte outside the unreserved set (and keepAlso) becomes %XX.
std::string PercentEncode(std::string_view text, std::string_view keepAlso)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char ch : text) {
        // A plain char may be negative, which would make the table index below negative too.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c) || keepAlso.find(ch) != std::string_view::npos) {
            encoded += ch;
        } else {
            encoded += '%';
            // High half first: ':' is 0x3A and becomes %3A.
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}

} // namespace

AboutTexts MakeAboutTexts(const VersionInfo& info)
{
    AboutTexts texts;
    texts.windowTitle = "About " + std::string(info.productName);
    texts.title = info.productName;
    texts.version = VersionLabelText(info.major, info.minor, info.revision);
    texts.description = std::string(info.fileDescription) + "\n" + std::string(info.legalCopyright) + "\n" +
                        std::string(info.companyName) + "\n\n" + std::string(info.comments);
    texts.mailAddress = info.supportMail;
    return texts;
}

std::string MailtoUrl(std::string_view address, std::string_view productName)
{
    const std::string subject = std::string(productName) + ": Bug Report or comments";
    // The address keeps its '@', while the subject keeps nothing extra, so an '&' in a product
    // name becomes %26 and cannot start another field.
    return "mailto:" + PercentEncode(address, "@!$'*+,;=") + "?subject=" + PercentEncode(subject, {});
}

} // namespace tavrel
