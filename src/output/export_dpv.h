#pragma once
// The Charmhigh work file: a feeder table, the components and the calibration
// tables, one side per file. Its numbers and texts follow the format's
// description like every other format's.

#include "output/export_format.h"

#include <span>
#include <string>
#include <string_view>

namespace tavrel {

std::string BuildDpvFile(const FormatDescription& format, std::span<const PlacementRow* const> rows,
                         const PlacementRows& all, const ExportContext& context, std::string_view fileName);

} // namespace tavrel
