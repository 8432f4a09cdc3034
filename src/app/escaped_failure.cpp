/*
 * Cleans up after a run that threw, then rethrows the kept exception to word the reason by its
 * type.
 */
#include "app/escaped_failure.h"

#include "output/pending_temporary.h"

#include <new>
#include <stdexcept>

namespace tavrel {

std::string EscapedFailureText(std::exception_ptr failure, std::string_view designPath)
{
    RemovePendingTemporary();
    const std::string design = designPath.empty() ? std::string("the design") : std::string(designPath);
    try {
        // `failure` must not be null; bad_alloc is caught first because it is itself a
        // std::exception.
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "Not enough memory to finish the run on " + design + "; the insertion file was not written.";
    } catch (const std::exception& e) {
        return "The run on " + design + " stopped: " + e.what() + "; the insertion file was not written.";
    } catch (...) {
    }
    // Reached when the thrown object is no std::exception and so offers no what().
    return "The run on " + design + " stopped on an unknown fault; the insertion file was not written.";
}

} // namespace tavrel
