// SPDX-License-Identifier: BSD-2-Clause
using System.Reflection;
using System.Runtime.CompilerServices;

[assembly: AssemblyTitle("Kovrand")]
[assembly: AssemblyDescription("The kovrand token library for .NET")]
[assembly: AssemblyVersion("1.2.0.0")]
[assembly: AssemblyFileVersion("1.2.0.0")]
// The tests reach the secret-buffer hook and the declarations.
[assembly: InternalsVisibleTo("Kovrand.Tests")]
