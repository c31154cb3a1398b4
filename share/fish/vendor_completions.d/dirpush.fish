# dirpush's options, directories for dirpush DIR, and after -d, -r and -b
# the entries' numbers, each with its entry.
complete -c dirpush -f -a '(__fish_complete_directories (commandline -ct) "")'
complete -c dirpush -s l -l list -d 'list the stack, the top entry first'
complete -c dirpush -s v -l verbose -d 'list the stack with the entry numbers'
complete -c dirpush -s d -l drop -x -a '(__dirstack_numbers)' -d 'drop entry N (default 0, the top)'
complete -c dirpush -s r -l rotate -x -a '(__dirstack_numbers)' -d 'bring entry N to the top'
complete -c dirpush -s b -l back -x -a '(__dirstack_numbers)' -d 'go to entry N and take it off'
complete -c dirpush -s c -l clear -d 'clear the stack'
complete -c dirpush -s h -l help -d 'show the usage'
