# dirpush's options, directories, and entries' numbers, each asked from
# the program (see __dirstack_complete).
complete -c dirpush -f -a '(__dirstack_complete dirpush)'
