# dirback +N: the entries' numbers, each with its name.
complete -c dirback -f -a '(__dirstack_complete dirback)'
