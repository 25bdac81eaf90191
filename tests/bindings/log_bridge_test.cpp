/*
 * Tests the bridge that forwards the library's log records to Python's logging module, inside the
 * embedded interpreter. The suite installs the bridge once. It then defines, in Python, a handler
 * that collects records in a list and a helper that attaches that handler to a named logger with
 * propagation turned off. Each test logs through log:: under a '::'-separated target, whose Python
 * logger uses dots, and reads the collected (level, message) pairs back through eval.
 */
#include "bindings/py/log_bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "bindings/py/core.h"
#include "common/internal_failure.h"
#include "common/log.h"

namespace orvantis::py {
namespace {

class LogBridge : public ::testing::Test {
protected:
    // The `handlers` dictionary is shared by every test, so each test attaches a logger name of
    // its own to keep its records apart.
    static void SetUpTestSuite() {
        install_log_bridge();
        run(R"(
import logging
class ListHandler(logging.Handler):
    def __init__(self):
        super().__init__(logging.NOTSET)
        self.records = []
    def emit(self, record):
        self.records.append(record)
handlers = {}
def attach(name, level):
    logger = logging.getLogger(name)
    logger.setLevel(level)
    logger.propagate = False
    handlers[name] = ListHandler()
    logger.addHandler(handlers[name])
def messages(name):
    return [(r.levelno, r.getMessage()) for r in handlers[name].records]
)");
    }

    static void run(const std::string& source) { ASSERT_EQ(PyRun_SimpleString(source.c_str()), 0) << source; }

    // Evaluates in the globals of __main__, where the helpers from SetUpTestSuite live, and
    // returns the str() of the result, such as a list's repr.
    static std::string eval(const std::string& expression) {
        PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
        Ref value = checked(PyRun_String(expression.c_str(), Py_eval_input, globals, globals));
        return str_of(value.get());
    }
};

TEST_F(LogBridge, SecondInstallationIsAnInternalFailure) {
    EXPECT_THROW(install_log_bridge(), InternalFailure);
}

TEST_F(LogBridge, LevelStoredAtTheFirstRecordBoundsLaterRecords) {
    // The bridge takes the logger's level at the first record for a target, so WARNING keeps out
    // both debug records even after Python lowers the level.
    run("attach('orvantis.test.warning', logging.WARNING)");
    log::debug("orvantis::test::warning", [] { return std::string("dropped debug"); });
    log::warning("orvantis::test::warning", [] { return std::string("kept warning"); });
    // Lowering the level in Python after the first record does not let debug records through.
    run("logging.getLogger('orvantis.test.warning').setLevel(logging.DEBUG)");
    log::debug("orvantis::test::warning", [] { return std::string("still dropped"); });
    // 30 is logging.WARNING.
    EXPECT_EQ(eval("messages('orvantis.test.warning')"), "[(30, 'kept warning')]");
}

TEST_F(LogBridge, RaisingTheLevelLaterTakesEffect) {
    run("attach('orvantis.test.debug', logging.DEBUG)");
    log::debug("orvantis::test::debug", [] { return std::string("first"); });
    run("logging.getLogger('orvantis.test.debug').setLevel(logging.WARNING)");
    log::debug("orvantis::test::debug", [] { return std::string("second"); });
    log::warning("orvantis::test::debug", [] { return std::string("third"); });
    // 10 is logging.DEBUG; "second" is dropped because the raised level is honoured.
    EXPECT_EQ(eval("messages('orvantis.test.debug')"), "[(10, 'first'), (30, 'third')]");
}

TEST_F(LogBridge, MessagesAreNeverFormattedAgainAndCarryTheirSource) {
    run("attach('orvantis.test.percent', logging.DEBUG)");
    // The message contains '%' directives; the record's args stay empty, so getMessage returns the
    // text unchanged.
    log::debug("orvantis::test::percent", [] { return std::string("100% of %s and %(name)s"); });
    EXPECT_EQ(eval("messages('orvantis.test.percent')"), "[(10, '100% of %s and %(name)s')]");
    EXPECT_EQ(eval("handlers['orvantis.test.percent'].records[0].args"), "()");
    // pathname names this test file, where the log:: call was made.
    EXPECT_NE(eval("handlers['orvantis.test.percent'].records[0].pathname").find("log_bridge_test.cpp"),
              std::string::npos);
}

TEST_F(LogBridge, UnwantedRecordsAreNotFormatted) {
    run("attach('orvantis.test.lazy', logging.WARNING)");
    log::warning("orvantis::test::lazy", [] { return std::string("seen"); });
    bool formatted = false;
    // The lambda that builds the message runs only for a record the level admits.
    log::debug("orvantis::test::lazy", [&] {
        formatted = true;
        return std::string("never");
    });
    EXPECT_FALSE(formatted);
}

class LogBridgeThreads : public LogBridge {};

TEST_F(LogBridgeThreads, WorkerThreadsLogWhileTheCallerHasReleasedTheLock) {
    run("attach('orvantis.test.worker', logging.DEBUG)");
    // The worker's record must take the interpreter lock to reach Python, so the main thread
    // releases it before starting the worker and takes it back only after join.
    PyThreadState* state = PyEval_SaveThread();
    std::thread worker([] { log::debug("orvantis::test::worker", [] { return std::string("from a worker"); }); });
    worker.join();
    PyEval_RestoreThread(state);
    EXPECT_EQ(eval("messages('orvantis.test.worker')"), "[(10, 'from a worker')]");
}

TEST_F(LogBridge, PendingExceptionSurvivesARecord) {
    run("attach('orvantis.test.pending', logging.DEBUG)");
    // A Python error already set when a record is logged must still be set afterwards, and the
    // record must still be delivered.
    PyErr_SetString(PyExc_ValueError, "pending");
    log::debug("orvantis::test::pending", [] { return std::string("record"); });
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
    PyErr_Clear();
    EXPECT_EQ(eval("len(messages('orvantis.test.pending'))"), "1");
}

}  // namespace
}  // namespace orvantis::py
