// Per logger name the bridge caches the Python logger and the most detailed level it had enabled
// when the name was first used. The cache is an immutable map replaced whole when a name is added
// (under the interpreter lock), so the filter reads it without any lock and records below the
// stored level never touch the interpreter.
#include "bindings/py/log_bridge.h"

#include <atomic>
#include <climits>
#include <string>
#include <unordered_map>

#include "bindings/py/core.h"
#include "common/internal_failure.h"
#include "common/log.h"

namespace orvantis::py {
namespace {

struct CachedLogger {
    PyObject* logger;  // strong reference, never released
    int level;         // records below it are dropped; INT_MAX: nothing passes
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Keyed by the record's target, so the filter looks up without building the Python name.
using Cache = std::unordered_map<std::string, CachedLogger, TextHash, std::equal_to<>>;

// Replaced maps are never freed: a reader may still hold one, and there is one per logger name.
std::atomic<const Cache*> g_cache{new Cache};

constexpr int kLevels[] = {5, 10, 20, 30, 40};

std::string python_name(std::string_view target) {
    std::string name;
    name.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target.compare(i, 2, "::") == 0) {
            name += '.';
            ++i;
        } else {
            name += target[i];
        }
    }
    return name;
}

const CachedLogger* lookup(std::string_view target) {
    const Cache* cache = g_cache.load(std::memory_order_acquire);
    const auto found = cache->find(target);
    return found == cache->end() ? nullptr : &found->second;
}

bool enabled(log::Level level, std::string_view target) {
    if (level < log::Level::Debug) return false;  // trace records never reach Python
    const CachedLogger* cached = lookup(target);
    return static_cast<int>(level) >= (cached ? cached->level : static_cast<int>(log::Level::Debug));
}

bool is_enabled_for(PyObject* logger, int level) {
    Ref answer = Ref::steal(PyObject_CallMethod(logger, "isEnabledFor", "i", level));
    if (!answer) {
        PyErr_Clear();
        return false;
    }
    const int truth = PyObject_IsTrue(answer.get());
    if (truth < 0) PyErr_Clear();
    return truth > 0;
}

void forward(PyObject* logger, const std::string& name, int level, const char* file, unsigned line,
             const std::string& message) {
    if (!is_enabled_for(logger, level)) return;
    Ref path = file ? Ref::steal(PyUnicode_DecodeFSDefault(file)) : Ref::borrow(Py_None);
    if (!path) path = Ref::borrow(Py_None), PyErr_Clear();
    Ref text = Ref::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    Ref no_args = Ref::steal(PyTuple_New(0));
    if (!text || !no_args) {
        PyErr_Clear();
        return;
    }
    // makeRecord(name, level, path, line, message, (), None): a '%' in the message is never interpreted.
    Ref record = Ref::steal(PyObject_CallMethod(logger, "makeRecord", "siOIOOO", name.c_str(), level, path.get(), line,
                                                text.get(), no_args.get(), Py_None));
    if (!record) {
        PyErr_Clear();
        return;
    }
    Ref handled = Ref::steal(PyObject_CallMethod(logger, "handle", "O", record.get()));
    if (!handled) PyErr_Clear();
}

void write(log::Level level, std::string_view target, const char* file, unsigned line, const std::string& message) {
    const std::string name = python_name(target);
    const int number = static_cast<int>(level);
    const PyGILState_STATE gil = PyGILState_Ensure();
    PyObject *saved_type = nullptr, *saved_value = nullptr, *saved_traceback = nullptr;
    PyErr_Fetch(&saved_type, &saved_value, &saved_traceback);

    const CachedLogger* cached = lookup(target);
    PyObject* logger = cached ? cached->logger : nullptr;
    Ref fresh;
    if (logger == nullptr) {
        Ref logging = Ref::steal(PyImport_ImportModule("logging"));
        if (logging) fresh = Ref::steal(PyObject_CallMethod(logging.get(), "getLogger", "s", name.c_str()));
        if (!fresh) PyErr_Clear();
        logger = fresh.get();
    }
    if (logger != nullptr) {
        forward(logger, name, number, file, line, message);
        if (cached == nullptr) {
            int stored = INT_MAX;
            for (int candidate : kLevels)
                if (is_enabled_for(logger, candidate)) {
                    stored = candidate;
                    break;
                }
            // Writers hold the interpreter lock, so the copy-and-replace cannot race another writer.
            const Cache* current = g_cache.load(std::memory_order_acquire);
            auto* updated = new Cache(*current);
            updated->emplace(std::string(target), CachedLogger{fresh.release(), stored});
            g_cache.store(updated, std::memory_order_release);
        }
    }
    PyErr_Restore(saved_type, saved_value, saved_traceback);
    PyGILState_Release(gil);
}

const log::Sink kSink{&enabled, &write};

}  // namespace

void install_log_bridge() {
    Ref logging = Ref::steal(PyImport_ImportModule("logging"));
    if (!logging) {
        PyErr_Clear();
        internal_failure("Failed to initialize python logging");
    }
    if (!log::install(&kSink)) internal_failure("The logging bridge is already installed in this process");
}

}  // namespace orvantis::py
