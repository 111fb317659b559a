import type { ComponentType } from 'react';
import { BindOptionsView } from './bindOptions/BindOptionsView';

// Views that are built, by section path; sections missing here show the
// coming-release panel inside the frame.
export const sectionViews: Partial<Record<string, ComponentType>> = {
  '/system/bind-options': BindOptionsView,
};
