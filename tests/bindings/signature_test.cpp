/*
 * Tests the binding of Python call arguments against a parsed text signature. A signature string
 * yields a callable name, parameter names, a required count and a docstring. Binding fills one
 * slot per parameter or raises a TypeError whose text matches CPython's wording.
 * reword_argument_error prefixes a pending TypeError with the argument name. bind_error evaluates
 * Python source to build real tuples and dicts, so it needs a running interpreter.
 */
#include "bindings/py/signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvantis::py {
namespace {

// Binds a positional tuple and keyword dict built from Python source; returns the error text or "".
std::string bind_error(const Signature& signature, const char* args, const char* kwargs = "{}") {
    Ref globals = checked(PyDict_New());
    PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
    // Py_eval_input evaluates an expression, so "(1,)" gives a one-item tuple; the __builtins__
    // entry set above lets that evaluation run.
    Ref tuple = checked(PyRun_String(args, Py_eval_input, globals.get(), globals.get()));
    Ref dict = checked(PyRun_String(kwargs, Py_eval_input, globals.get(), globals.get()));
    std::vector<PyObject*> slots(signature.size() + 1, nullptr);
    try {
        signature.bind(tuple.get(), dict.get(), slots.data());
        return "";
    } catch (const ErrorAlreadySet&) {
        // Every bind failure checked here must be a TypeError; other exception types fail the test
        // but their text is still returned.
        EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_TypeError));
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        // Normalizing turns the fetched value into an exception instance, so its str is the
        // message text.
        PyErr_NormalizeException(&type, &value, &traceback);
        std::string text = str_of(value);
        // PyErr_Fetch hands over owned references, which are released once the text is copied.
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        return text;
    }
}

TEST(Signature, ParsesNamesDefaultsAndCallableNames) {
    // $self is left out of names(); the doc ends with "\n--\n\n", the marker CPython uses to
    // separate a text signature from the docstring.
    const Signature method("get_theta($self, epoch)", "Observatory", false);
    EXPECT_EQ(method.callable(), "Observatory.get_theta()");
    EXPECT_EQ(method.names(), std::vector<std::string>{"epoch"});
    EXPECT_EQ(method.doc(), "get_theta($self, epoch)\n--\n\n");

    // With the third argument true, the callable is named __new__ rather than the signature's own
    // name.
    const Signature constructor("CartesianVector(x, y, z)", "CartesianVector", true);
    EXPECT_EQ(constructor.callable(), "CartesianVector.__new__()");
    EXPECT_EQ(constructor.required(), 3u);

    // An empty class name gives a bare function name; the default makes line_3 optional, so three
    // slots but two required.
    const Signature function("from_lines(line_1, line_2, line_3=None)", "", false);
    EXPECT_EQ(function.callable(), "from_lines()");
    EXPECT_EQ(function.size(), 3u);
    EXPECT_EQ(function.required(), 2u);
}

TEST(Signature, ArgumentErrorTexts) {
    const Signature fixed("CartesianVector(x, y, z)", "CartesianVector", true);
    const Signature optional("from_lines(line_1, line_2, line_3=None)", "TLE", false);
    const Signature none("now()", "Epoch", false);
    struct Case {
        const Signature* signature;
        const char* args;
        const char* kwargs;
        const char* expected;
    };
    // Two missing names are joined with "and", three with commas and ", and"; a signature with
    // defaults reports "from 2 to 3".
    const Case cases[] = {
        {&fixed, "(1, 2, 3)", "{}", ""},
        {&fixed, "()", "{'z': 1, 'x': 2, 'y': 3}", ""},
        {&fixed, "(1, 2)", "{}", "CartesianVector.__new__() missing 1 required positional argument: 'z'"},
        {&fixed, "(1,)", "{}", "CartesianVector.__new__() missing 2 required positional arguments: 'y' and 'z'"},
        {&fixed, "()", "{}",
         "CartesianVector.__new__() missing 3 required positional arguments: 'x', 'y', and 'z'"},
        {&fixed, "(1, 2, 3, 4)", "{}", "CartesianVector.__new__() takes 3 positional arguments but 4 were given"},
        {&none, "(1,)", "{}", "Epoch.now() takes 0 positional arguments but 1 was given"},
        {&optional, "(1, 2, 3, 4)", "{}", "TLE.from_lines() takes from 2 to 3 positional arguments but 4 were given"},
        {&optional, "(1, 2)", "{'line_4': 1}", "TLE.from_lines() got an unexpected keyword argument 'line_4'"},
        {&optional, "(1, 2)", "{'line_1': 1}", "TLE.from_lines() got multiple values for argument 'line_1'"},
        {&optional, "(1,)", "{'line_3': 1}", "TLE.from_lines() missing 1 required positional argument: 'line_2'"},
    };
    for (const auto& c : cases) EXPECT_EQ(bind_error(*c.signature, c.args, c.kwargs), c.expected) << c.args << c.kwargs;
}

TEST(Signature, ConversionErrorNamesTheArgumentAndKeepsTheCause) {
    // The original message must survive as the cause of the reworded exception.
    PyErr_SetString(PyExc_TypeError, "must be real number, not str");
    try {
        reword_argument_error("x");
        FAIL();
    } catch (const ErrorAlreadySet&) {
    }
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    EXPECT_EQ(type, PyExc_TypeError);
    EXPECT_EQ(str_of(value), "argument 'x': must be real number, not str");
    // PyException_GetCause returns a new reference, released by the Py_DECREF below.
    PyObject* cause = PyException_GetCause(value);
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(str_of(cause), "must be real number, not str");
    Py_DECREF(cause);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

TEST(Signature, OtherConversionErrorsPassUnchanged) {
    // Only TypeError is reworded; the overflow stays pending, and it is cleared so later tests
    // start with no error set.
    PyErr_SetString(PyExc_OverflowError, "can't convert negative int to unsigned");
    EXPECT_THROW(reword_argument_error("count"), ErrorAlreadySet);
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_OverflowError));
    PyErr_Clear();
}

}  // namespace
}  // namespace orvantis::py
