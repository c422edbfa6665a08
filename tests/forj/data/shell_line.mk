SHELL = /bin/sh
t:
	echo a | tr a b
	@test -z "" && echo quiet
