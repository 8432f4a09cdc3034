/*
 * Collects the files a run reads and writes, then commits the outputs in two passes, staging them
 * all before placing the first. Commit asks Clash again, which takes fresh file keys on each call,
 * so files that appeared since an earlier check count. Producers run in the first pass, one at a
 * time, and the first failure stops both passes. WriteFileAtomically takes a single file through
 * the same stage, place and release steps, without the clash check.
 */
#include "output/output_set.h"

#include "output/staged_file.h"

#include <utility>
#include <vector>

namespace tavrel {

namespace detail {

// Existing files match by volume and index, whatever their paths; two missing ones match by where
// they would be. An existing file never matches a missing one.
bool SameFile(const FileKey& a, const FileKey& b)
{
    if (a.exists != b.exists) {
        return false;
    }
    return a.exists ? a.volume == b.volume && a.index == b.index : a.where == b.where;
}

} // namespace detail

void OutputSet::AddInput(const std::string& path, std::string what)
{
    m_inputs.push_back({path, detail::AbsolutePath(path), std::move(what), {}});
}

void OutputSet::Add(const std::string& path, std::string what, Producer produce)
{
    // The wrapper never sets the flag, so a producer without a value abandons the commit.
    AddOptional(path, std::move(what), [produce = std::move(produce)](bool&) { return produce(); });
}

void OutputSet::AddOptional(const std::string& path, std::string what, OptionalProducer produce)
{
    m_outputs.push_back({path, detail::AbsolutePath(path), std::move(what), std::move(produce)});
}

std::string OutputSet::Clash() const
{
    std::vector<detail::FileKey> inputs;
    for (const Entry& input : m_inputs) {
        inputs.push_back(detail::KeyOf(input.absolute));
    }
    std::vector<detail::FileKey> outputs;
    for (const Entry& output : m_outputs) {
        const detail::FileKey key = detail::KeyOf(output.absolute);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (detail::SameFile(key, inputs[i])) {
                return output.what + " " + output.path + " would replace " + m_inputs[i].what + " " + m_inputs[i].path;
            }
        }
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (detail::SameFile(key, outputs[i])) {
                return m_outputs[i].what + " " + m_outputs[i].path + " and " + output.what + " " + output.path +
                       " are the same file";
            }
        }
        // Added after the comparisons, so an output never meets itself and outputs[i] stays the
        // key of m_outputs[i].
        outputs.push_back(key);
    }
    return {};
}

WriteOutcome OutputSet::Commit(const WriteProgress& progress)
{
    if (const std::string clash = Clash(); !clash.empty()) {
        return {false, "Cannot write the run's files: " + clash};
    }
    // One slot per output, at the same index; a skipped output leaves its slot untouched, and
    // written keeps the second pass off it.
    std::vector<detail::StagedFile> staged(m_outputs.size());
    const auto releaseAll = [&] {
        for (detail::StagedFile& file : staged) {
            detail::Release(file);
        }
    };
    std::vector<char> written(m_outputs.size(), 0);
    WriteOutcome outcome{true, {}};
    for (std::size_t i = 0; i < m_outputs.size() && outcome.ok; ++i) {
        const Entry& output = m_outputs[i];
        bool none = false;
        std::optional<std::string> bytes = output.produce ? output.produce(none) : std::string();
        // Tested before the abandon case below, as both come without bytes.
        if (!bytes && none) {
            continue;
        }
        if (!bytes) {
            outcome = {false, "Cannot write " + output.path + ": the write was abandoned", true};
            break;
        }
        outcome = detail::Stage(output.absolute, output.path, *bytes, progress, staged[i]);
        written[i] = 1;
    }
    for (std::size_t i = 0; i < staged.size() && outcome.ok; ++i) {
        if (written[i] != 0) {
            outcome = detail::Place(staged[i]);
        }
    }
    releaseAll();
    return outcome;
}

WriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes, const WriteProgress& progress)
{
    detail::StagedFile staged;
    WriteOutcome outcome = detail::Stage(path, path, bytes, progress, staged);
    if (outcome.ok) {
        outcome = detail::Place(staged);
    }
    detail::Release(staged);
    return outcome;
}

} // namespace tavrel
