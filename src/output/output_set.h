#pragma once
// Every file one run writes, put in place together. Each output is checked
// against the run's inputs and against the other outputs (one file reached by
// two paths, through "./", a symbolic link or a hard link, counts as one), is
// written to a temporary of its own beside its target, and only when every
// one is written and flushed are they renamed over their targets. A run that
// fails or is abandoned on the way leaves every old file as it was.
//
//   OutputSet outputs;
//   outputs.AddInput(designPath, "the design");
//   outputs.Add(insertionPath, "the insertion file", [&] { return BuildInsertionFile(inputs); });
//   outputs.Add(csvPath, "the CSV file", [&] { return BuildPositionCsv(rows, units); });
//   if (const std::string clash = outputs.Clash(); !clash.empty()) { ... }
//   const WriteOutcome written = outputs.Commit(progress);

#include "output/atomic_file.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

class OutputSet {
public:
    // An output's bytes, made when the set is committed, after the run; no
    // value abandons the commit.
    using Producer = std::function<std::optional<std::string>()>;
    // An output the run may find it has no file for (a per-side file of a side
    // without parts): no value with `none` set writes no file and leaves an
    // old one as it was; no value alone abandons the commit as above.
    using OptionalProducer = std::function<std::optional<std::string>(bool& none)>;

    // A file the run reads, which no output may be. what names it in messages
    // ("the design"). A relative path is taken against the current folder now.
    void AddInput(const std::string& path, std::string what);
    // A file the run writes (what: "the insertion file", "the CSV file").
    void Add(const std::string& path, std::string what, Producer produce);
    // A file the run may write, checked and committed as the others.
    void AddOptional(const std::string& path, std::string what, OptionalProducer produce);

    // The first output that is an input or another output, as a message that
    // names both; "" when there is none.
    std::string Clash() const;

    // Checks once more, then makes and writes every output to its temporary,
    // in the order added, asking progress between pieces; only when all are
    // written are they put in place. The first failure names its file.
    WriteOutcome Commit(const WriteProgress& progress = {});

private:
    struct Entry {
        std::string path;     // as given, for messages
        std::string absolute; // as the run meant it, should the current folder change
        std::string what;
        OptionalProducer produce;
    };
    std::vector<Entry> m_inputs;
    std::vector<Entry> m_outputs;
};

} // namespace tavrel
