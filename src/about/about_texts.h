#pragma once
// The texts of the About dialog, built from the program's version information.

#include "base/version_label.h"
#include "version/version_info.h"

#include <string>
#include <string_view>

namespace tavrel {

struct AboutTexts {
    std::string windowTitle; // "About Tavrel"
    std::string title;       // the product name
    std::string version;     // "Version 1.05"
    std::string description; // description, copyright, company, an empty line, comments; '\n' between
    std::string mailAddress; // the support address the link shows
};

AboutTexts MakeAboutTexts(const VersionInfo& info);

// The mailto address that opens a new mail to address with the subject
// "<product>: Bug Report or comments". The subject (and anything unusual in the
// address) is percent-encoded so that a mail program reads it whole.
std::string MailtoUrl(std::string_view address, std::string_view productName);

} // namespace tavrel
