// A simulated DOS for the unit tests: drives with a current directory each,
// case-blind names with "/" and "\" alike, files as bytes, handles with
// device information, a settable switch character and free memory, an EXEC
// that records what it was given, and failures injected into any call of
// any service.
#ifndef TESTS_SIM_SIM_DOS_H
#define TESTS_SIM_SIM_DOS_H

#include <functional>
#include <string>
#include <vector>

#include "../../platform/dos_services.h"
#include "../../runtime/rt.h"

enum sim_service {
    SIM_SWITCH_CHAR,    // 37h
    SIM_FREE_BLOCK,     // 48h
    SIM_EXEC,           // 4Bh
    SIM_OPEN,           // 3Dh
    SIM_CREATE,         // 3Ch
    SIM_READ,           // 3Fh
    SIM_WRITE,          // 40h
    SIM_CLOSE,          // 3Eh
    SIM_DEVICE_INFO,    // 44h
    SIM_CHDIR,          // 3Bh
    SIM_DELETE,         // 41h
    SIM_RENAME,         // 56h
    SIM_FIND_FIRST,     // 4Eh
    SIM_SERVICE_COUNT
};

const char *sim_service_name(sim_service s);

struct sim_exec_record {
    std::string path;
    std::string tail;           // count byte through the closing carriage return
    uint16_t environment_segment;
    bool fcbs_blank;            // both FCB pointers name a blank FCB
    std::string environment;    // the block the child receives a copy of
    size_t stdout_before;       // bytes already on handle 1 when it ran
};

// A fresh machine: drive C: with its root current, an empty environment and
// command line, standard input empty, standard output a console.
void sim_reset();

void sim_add_drive(char letter);
void sim_set_current_drive(char letter);
// As MS-DOS 2.00's CHDIR does on a long path: a change that fails has gone
// part of the way, to the deepest directory of the path that is there.
void sim_set_partial_chdir(bool partial);
void sim_mkdir(const std::string &path);
void sim_write_file(const std::string &path, const std::string &bytes);
bool sim_file_exists(const std::string &path);
std::string sim_read_file(const std::string &path);
std::string sim_cwd(char drive);        // "C:\WORK"
char sim_current_drive();

void sim_set_command_line(const std::string &line);
void sim_set_environment(const std::vector<std::string> &entries);
void sim_set_stdin(const std::string &bytes, bool device = false);
void sim_set_stdout_device(bool device);
void sim_set_switch_char(uint8_t ch);
void sim_set_largest_free_block(uint16_t paragraphs);
void sim_set_exec_result(int error);
// Whether the child that EXEC runs ends by Ctrl-C (INT 21h 4Dh, AH = 1);
// whether the program then ended the same way, as dos_exec_last does.
void sim_set_child_ended_by_break(bool ended);
bool sim_ended_by_break();
void sim_set_disk_capacity(size_t bytes);   // total bytes all files may hold
void sim_set_heap_size(size_t bytes);
// The bytes that the run time's heap holds in blocks in use: walked from
// the area the simulated DOS handed out, as the heap lays it out.
size_t mem_in_use(void);

// Call nth (1-based) of a service fails with error; once, or from then on.
void sim_fail(sim_service service, int nth, bool from_then_on, int error = DOS_ERR_ACCESS_DENIED);
// The code (0 to 0Ch) that a critical error answered Fail gave the
// handler: with DOS_ERR_FAIL_ON_INT24 injected, the cause dos_last_error
// tells.
void sim_set_critical_error(uint8_t code);
int sim_calls(sim_service service);
int sim_total_calls();

// How many service calls came before the program installed its Ctrl-Break
// or critical-error handler; -1 when it installed none.  The simulated DOS
// raises neither event.
int sim_break_handler_installed_after();
int sim_critical_handler_installed_after();
bool sim_critical_handler_own_calls_only();

// Called after every service call, with the call number over all services.
void sim_set_after_call(std::function<void(int)> hook);
// Called while EXEC runs the child.
void sim_set_on_exec(std::function<void(const sim_exec_record &)> hook);

const std::vector<sim_exec_record> &sim_exec_calls();
std::string sim_stdout();
std::string sim_stderr();
int sim_open_file_handles();

// Whether path names an existing directory, as a change to it would find.
bool sim_is_directory(const std::string &path);

// Every file with its bytes, by full upper-case path; and putting such a
// set back, as after a machine stopped at some point.
typedef std::vector<std::pair<std::string, std::string>> sim_file_set;
sim_file_set sim_files();
void sim_replace_files(const sim_file_set &files);

// Runs a program's main routine through the run time, with fresh standard
// handles; sim_stdout and sim_stderr then hold what this run wrote.
int sim_run(main_routine main_fn);

#endif
