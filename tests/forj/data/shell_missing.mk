SHELL = no-such-shell
t:
	echo a
