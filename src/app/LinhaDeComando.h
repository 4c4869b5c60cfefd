#pragma once

#include <optional>
#include <ostream>

// The two options of the command line, looked at before anything else starts: "--version" prints the
// program's version, "--help" lists the options; both end the program with status 0. Any other
// command line is the program's ordinary start (nothing is answered, and Qt's own options keep
// working).
std::optional<int> TratarLinhaDeComando(int argc, const char* const* argv, std::ostream& saida);

// "Pixadro" and the project's version, as --version prints it.
const char* VersaoDoPrograma();
