# SPDX-License-Identifier: BSD-2-Clause
"""The package version: the project's version (a test keeps them equal)."""

__version__ = "1.2.0"
