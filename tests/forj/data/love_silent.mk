love:
	@echo made
