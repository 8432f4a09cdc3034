/*
 * Gathers one run's observer calls into a single record, holding pads and the part measurement
 * back until Component files them with their part, so both must arrive before it.
 */
#include "geometry/placement_record.h"

#include <utility>

namespace tavrel {

void PlacementRecorder::BoardStrokeTaken(const BoardStroke& stroke) { m_record.outline.push_back(stroke); }

void PlacementRecorder::BoardMeasured(const BoardExtents& shifted, DbPoint originOffset, DbPoint designOrigin,
                                      const RunOptions& options)
{
    m_record.extents = shifted;
    m_record.originOffset = originOffset;
    m_record.designOrigin = designOrigin;
    m_record.options = options;
}

// Only the address is kept, so the set must outlive every use made of it through the record.
void PlacementRecorder::CorrectionsTaken(const CorrectionSet& corrections) { m_record.corrections = &corrections; }

void PlacementRecorder::PadMeasured(const PadPlacement& pad) { m_pads.push_back(pad); }

void PlacementRecorder::PartMeasured(const PartMeasurement& measured) { m_measured = measured; }

void PlacementRecorder::Component(const ComponentPlacement& placement)
{
    m_record.parts.push_back({placement, m_measured, std::move(m_pads)});
    // A moved-from vector has unspecified contents; clearing it ensures the next component starts
    // with no pads.
    m_pads.clear();
    m_measured = {};
}

void PlacementRecorder::RunFinished(const std::string& insertionPath, bool written)
{
    m_record.insertionPath = insertionPath;
    m_record.finished = true;
    m_record.written = written;
}

} // namespace tavrel
