// The prompted line and the words against the model.
#include "checks.h"

#include <string>
#include <vector>

#include "../../launcher/launcher.h"
#include "../sim/sim_dos.h"
#include "model.h"

namespace {

// The words that record_words was given, from argv[1] on, for check_words to hold against the
// model's.
std::vector<std::string> seen;

int record_words(int argc, char **argv)
{
    seen.assign(argv + 1, argv + argc);
    // Returns 0 only when the list ends in a null pointer at argv[argc], which check_words
    // requires.
    return argv[argc] == nullptr ? 0 : 1;
}

}  // namespace

void check_read_line(const uint8_t *data, size_t size)
{
    sim_reset();
    sim_write_file("C:\\COMMAND.COM", "MZ");
    sim_set_environment({"COMSPEC=C:\\COMMAND.COM"});
    sim_set_stdin(std::string((const char *)data, size));
    int code = sim_run(program_main);
    require(code == 0, "exit code", std::to_string(code), "0");
    require(sim_exec_calls().size() == 1, "command processor runs", std::to_string(sim_exec_calls().size()), "1");
    std::string text = model_read_line(std::string((const char *)data, size));
    text = text.substr(0, text.find('\0'));
    // The expected tail: a count byte covering "/C " and the line but not the CR, then the text; a
    // line "DIR" gives the byte 6 and "/C DIR\r".
    std::string tail = std::string(1, (char)(text.size() + 3)) + "/C " + text + "\r";
    require(sim_exec_calls()[0].tail == tail, "command tail", sim_exec_calls()[0].tail, tail);
}

void check_words(const uint8_t *data, size_t size)
{
    std::string line((const char *)data, size);
    sim_reset();
    sim_set_command_line(line);
    seen.clear();
    int code = sim_run(record_words);
    require(code == 0, "word list ends in a null pointer", std::to_string(code), "0");
    std::vector<std::string> want = model_words(line);
    require(seen.size() == want.size(), "word count", std::to_string(seen.size()), std::to_string(want.size()));
    for (size_t i = 0; i < want.size(); i++) {
        // A model word stops at its first NUL, as the word the program passes does.
        std::string w = want[i].substr(0, want[i].find('\0'));
        require(seen[i] == w, "word", seen[i], w);
    }
}
