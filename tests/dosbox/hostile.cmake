# Hostile input on DOS: the installer's answers and EXPLODE's .CMP files.
add_dosbox_test(dosbox_hostile_answers test_hostile.py CASES HostileAnswers TIMEOUT 300)
add_dosbox_test(dosbox_hostile_cmp test_hostile.py CASES HostileCmp TIMEOUT 300)
