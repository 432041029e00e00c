# The peripheral view of the register description the build wrote (see svd_view.py).
python import os; exec(open(os.environ["SVD_VIEW"]).read())
