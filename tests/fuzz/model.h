// A small reference model of the rules the programs follow, written
// straight from their description and independent of the code: text
// streams, the stack file and its location, the prompted line, the words.
#ifndef TESTS_FUZZ_MODEL_H
#define TESTS_FUZZ_MODEL_H

#include <functional>
#include <string>
#include <vector>

// The bytes a text stream yields for a file's bytes.
std::string model_decode(const std::string &bytes);
// The bytes a text stream writes for the given ones.
std::string model_encode(const std::string &text);

// Where the stack file lies for a TMPDIR value (null: not set).
std::string model_stack_path(const char *tmpdir);

struct model_pop_result {
    int exit_code;
    std::string out, err;
    bool stack_exists;
    std::string stack;          // the stack file after the pop
    bool scratch_exists;
    std::string scratch;
};

// A pop of the given stack file (null: there is none); is_dir tells which
// paths name directories.
model_pop_result model_pop(const std::string *stack, const std::function<bool(const std::string &)> &is_dir);

// The command text that the prompt reads from the given standard input.
std::string model_read_line(const std::string &input);

// The words of a command line.
std::vector<std::string> model_words(const std::string &line);

#endif
