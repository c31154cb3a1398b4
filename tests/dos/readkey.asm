; READKEY.COM: a program of a batch file that waits for a key, as
; WAITKEY.COM does, but with no Ctrl-C handler of its own, so that Ctrl-C
; goes to the command processor that runs the batch file.  It throws no
; key away, so a Ctrl-C that comes before it asks is not lost, as one was
; now and then at 2.00's PAUSE.
%define NO_OWN_HANDLER
%include "waitkey.asm"
