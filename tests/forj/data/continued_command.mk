t:
	echo one \
	two
