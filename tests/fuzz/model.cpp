/*
 * Models what the DOS programs should produce: text files read and written in text mode, the
 * stack's path from TMPDIR, a pop, the prompted line and a command line's words. model_pop decodes
 * the stack file with model_decode and gives its output and new stack through model_encode, so its
 * results are bytes as a file holds them.
 */
#include "model.h"

std::string model_decode(const std::string &bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); i++) {
        char c = bytes[i];
        // Ctrl-Z ends the text as the end of the file.
        if (c == '\x1a')
            break;
        if (c == '\r') {
            // A CR as the last byte or before Ctrl-Z is dropped and ends the text: "a\r" decodes
            // to "a".
            if (i + 1 == bytes.size() || bytes[i + 1] == '\x1a')
                break;
            // CR LF becomes one LF; a CR before anything else stays as it is.
            if (bytes[i + 1] == '\n') {
                text += '\n';
                i++;
                continue;
            }
        }
        text += c;
    }
    return text;
}

std::string model_encode(const std::string &text)
{
    std::string bytes;
    for (char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

std::string model_stack_path(const char *tmpdir)
{
    if (tmpdir == nullptr)
        return "/dirstack.$$$";
    std::string dir = tmpdir;
    // An empty TMPDIR, like a missing one, gives "/dirstack.$$$".
    if (dir.empty() || (dir.back() != '/' && dir.back() != '\\'))
        dir += '/';
    return dir + "dirstack.$$$";
}

model_pop_result model_pop(const std::string *stack, const std::function<bool(const std::string &)> &is_dir)
{
    model_pop_result r;
    if (stack == nullptr) {
        r = {1, "", "dirback: Directory stack empty", false, "", false, ""};
        return r;
    }
    std::string text = model_decode(*stack);
    size_t blank = text.find(' ');
    std::string top = text.substr(0, blank);
    std::string rest = blank == std::string::npos ? "" : text.substr(blank + 1);
    std::string path = top.substr(0, top.find('\0'));
    // A top entry of 80 bytes or more, or one that names no directory, fails: the top and a blank
    // are still shown, and the stack file stays as it was.
    if (top.size() >= 80 || !is_dir(path)) {
        r = {1, model_encode(top + " "), "dirback: can't change path", true, *stack, true, ""};
        return r;
    }
    r.exit_code = 0;
    r.out = model_encode(top + " " + rest);
    // Popping the last entry leaves no stack file.
    r.stack_exists = !rest.empty();
    r.stack = rest.empty() ? "" : model_encode(rest);
    r.scratch_exists = false;
    return r;
}

std::string model_read_line(const std::string &input)
{
    std::string text = model_decode(input);
    // At most 71 bytes, and no further than the first line feed.
    return text.substr(0, std::min(text.find('\n'), (size_t)71));
}

std::vector<std::string> model_words(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        // Blanks and tabs separate words; a run of them gives no empty word.
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}
