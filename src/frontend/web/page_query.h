// The page's address query (?seed=7&script=flight.txt&frames=300) as the program's own
// command line, so the page accepts exactly what the command line accepts and says the
// same things about bad values.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct PageQuery {
    std::vector<std::string> arguments;  // for parseOptions: "--seed=7", "--script=flight.txt", ...
    std::string scriptName;              // the script to fetch from beside the page; empty: none
    std::string error;                   // empty when the query was good
};

// Pure. `search` is location.search, with or without its leading '?'. Each key is one of
// the options a page can take, as the option table's page keys say (seed, script, frames,
// fps, no-mouse, mouse-sensitivity, view-scale, stick-marker, aim-marker, gamepad,
// gamepad-dead-zone); values are percent-decoded. Options that write files have no place
// in a page and are refused, as is a script name that is not a plain file name.
PageQuery parsePageQuery(std::string_view search);
