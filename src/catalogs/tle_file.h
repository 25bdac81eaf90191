// Files of two- and three-line element sets.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "elements/tle.h"

namespace orvantis {

// Passes the element sets of the file at `path`, opened as given, to `take` in file order; each is parsed and
// registered by TLE::from_lines, so it has a new satellite id. On a failure, sets already taken stay taken.
//
// A line ends at a line feed, which the last line may lack; a carriage return at its end is dropped. A UTF-8
// byte-order mark at the start of the file is skipped. No line is trimmed or skipped. The first character of the
// second line decides the layout: "1" gives sets of three lines (name line, line 1, line 2), "2" sets of two. When
// the first set lacks a line, or its two lines were joined into one, the next set's line 1 comes second: the file is
// read as sets of three lines, and from_lines refuses the element line standing as the first set's name line.
//
// The file is read a set at a time: beyond the sets taken, only the lines of one set and a chunk of the file are
// held, and the first fault met ends the read, so a file that is no catalogue fails at its first bad set or line.
// A line of more than 65536 bytes without its line end is refused once read that far, so that a file without line
// ends is not held whole.
// Failures, each naming the path as given, with lines counted from 1:
//   "Unable to open file {path}: {reason}"       also for a directory, FIFO or device ("not a regular file")
//   "Unable to read file {path}: {reason}"
//   "Line {n} of {path} is longer than 65536 bytes"
//   "Line {n} of {path} is not UTF-8"
//   "Invalid TLE format in {path}"               no line at all, or a second line starting otherwise
//   "Incomplete TLE set at line {n} in {path}"   the last set lacks lines, n being its first
//   "Line {n} of {path} contains a NUL byte"     an element line does (the library would read it cut short)
//   "Line {n} of {path}: {text}"                 the set from line n does not parse or register (its text),
//                                                among them "the name line is an element line {1|2}: a set lacks
//                                                a line" when line n, its name line, is an element line
Result<void> read_tle_file(const std::string& path, const std::function<void(TLE&&)>& take);

}  // namespace orvantis
