#pragma once
// The design library's status codes. Any int32 may come back from the library,
// so DbxStatus holds every value; the names are the codes the system acts on.

#include <cstdint>
#include <string>

namespace tavrel {

enum class DbxStatus : std::int32_t {
    Ok = 0,
    InvalidConvHandle = 32101,
    ServerTerminated = 32102,
    AlreadyConnected = 32104,
    NoConnection = 32105,
    GetFirstNotCalled = 32145,
    NoMoreItems = 32163,
    NoMoreComponents = 32168,
    InvalidPadstyle = 32178,
    InvalidLayerId = 32198,
    ComponentNotFound = 32215,
    LayerNotFound = 32216,
    NameTooLong = 32236,
    UnableToOpenFile = 32239,
};

constexpr std::int32_t ToInt(DbxStatus status) { return static_cast<std::int32_t>(status); }

// The table's text for the status, or "Status: " and the code in decimal. Never throws.
std::string DbxStatusText(DbxStatus status);

// Number of entries in the status table (for the test that walks it).
int DbxStatusTableSize();
// The code of entry i of the table, in ascending order.
std::int32_t DbxStatusTableCode(int index);

} // namespace tavrel
