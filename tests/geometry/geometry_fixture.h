/*
 * Gives the geometry tests an opened design and short builders for its items. OpenDesign stacks
 * the design's library, a recording library that logs calls and can script their status, and the
 * binding; a test hands dbx, ctx and messages to the code it measures, then reads the log and the
 * texts.
 */
#pragma once
// A design served by the replacement library through the binding, opened, with
// the message boxes recorded instead of shown.

#include "base/user_messages.h"
#include "dbx/dbx.h"
#include "design/design.h"
#include "design/design_library.h"
#include "support/recording_library.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel::testing_support {

class RecordedMessages final : public UserMessages {
public:
    void ShowMessage(std::string_view /*title*/, std::string_view text, std::string_view /*detail*/) override
    {
        // The view is copied into a string, so the caller's text need not outlive the call.
        texts.emplace_back(text);
    }
    std::vector<std::string> texts;
};

struct OpenDesign {
    // The log starts after the open.
    explicit OpenDesign(Design design) : served(std::move(design)), library(served), dbx(library)
    {
        dbx.TOpenDesign(0, 16000, "PCB", ctx);
        library.ClearCallLog();
    }
    // Members are constructed in this order: library is built from served and dbx from library, so
    // moving one would use an object not yet constructed.
    DesignLibrary served;
    test::RecordingLibrary library;
    Dbx dbx;
    DbxContext ctx{};
    RecordedMessages messages;
};

inline DesignItem Line(std::int32_t layer, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       std::int32_t width = 0)
{
    // The ends are stored as given, not sorted, since the board extents depend on which comes
    // first.
    return DesignItem{kItemLine, layer, width, 0, x1, y1, x2, y2};
}

inline DesignItem Arc(std::int32_t layer, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      std::int32_t width = 0)
{
    return DesignItem{kItemArc, layer, width, 0, x1, y1, x2, y2};
}

inline DesignItem Rect(std::int32_t subKind, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    return DesignItem{kItemRect, 0, 0, subKind, x1, y1, x2, y2};
}

inline DesignItem OtherKind(std::int32_t kind, std::int32_t layer, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                            std::int32_t y2)
{
    return DesignItem{kind, layer, 1000, 0, x1, y1, x2, y2};
}

} // namespace tavrel::testing_support
