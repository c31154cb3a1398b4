# dirback +N: the entries' numbers, each with its entry.
complete -c dirback -f -a '(__dirstack_numbers +)'
